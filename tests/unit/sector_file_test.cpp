#include "gamedata/sector_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <optional>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "scratch_directory.hpp"
#include "sector_file_checks.hpp"

// The sector file's own logic, the same on every platform, through the
// platform's file calls: failing_file_calls.hpp fails the one chosen.

namespace kestrovan {
namespace {

using data_file::access;
using namespace test_support;

class SectorFile : public test_support::sector_file_fixture {};

TEST_F(SectorFile, RecordsLieBackToBackBehindTheFirst19152Bytes) {
  EXPECT_EQ(record_offset(1), 19152);
  EXPECT_EQ(record_position(1), 19153);
  EXPECT_EQ(record_offset(2), 19278);
  EXPECT_EQ(record_offset(1000), 145026);

  const bytes before = patterned_bytes(offset_of(1000) + 126 + 700);
  write_file("twdata.dat", before);
  file_.open(test_site);
  sector_record record;
  for (const std::int32_t sector : {1, 2, 3, 999, 1000}) {
    file_.read_record(sector, record, test_site);
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(sector), 126)) << "sector " << sector;
  }

  // A file longer than the record: only the record's 126 bytes change.
  const sector_record written = record_of(patterned_bytes(200));
  file_.write_record(2, written, test_site);
  file_.close(test_site);
  bytes expected = before;
  std::copy(written.bytes.begin(), written.bytes.end(), expected.begin() + 19278);
  EXPECT_EQ(read_file("twdata.dat"), expected);
}
TEST_F(SectorFile, CreatesAMissingFileEmptyAsCapitals) {
  file_.open(test_site);
  const decltype(test_support::directory_contents()) created_empty{{"TWDATA.DAT", {}}};
  EXPECT_EQ(test_support::directory_contents(), created_empty);

  sector_record record;
  record.bytes.fill(0xAA);
  file_.read_record(551, record, test_site);
  EXPECT_EQ(bytes_of(record), bytes(126, 0));
  EXPECT_EQ(record.fighter_count(), 0);
  EXPECT_EQ(read_file("TWDATA.DAT").size(), 0u) << "a read changed the length";

  const sector_record written = record_of(patterned_bytes(126));
  file_.write_record(551, written, test_site);
  file_.close(test_site);
  bytes expected(126 * 551 + 19152, 0);
  std::copy(written.bytes.begin(), written.bytes.end(), expected.end() - 126);
  EXPECT_EQ(read_file("TWDATA.DAT"), expected);
}
TEST_F(SectorFile, AFileEndingInsideARecordReadsZerosAndEndsAtTheRecordAfterAWrite) {
  const bytes before = patterned_bytes(offset_of(5) + 50);
  write_file("twdata.dat", before);
  file_.open(test_site);
  sector_record record;
  file_.read_record(5, record, test_site);
  bytes expected_record = slice(before, offset_of(5), 50);
  expected_record.resize(126, 0);
  EXPECT_EQ(bytes_of(record), expected_record);
  file_.read_record(1000, record, test_site);
  EXPECT_EQ(bytes_of(record), bytes(126, 0));
  EXPECT_EQ(read_file("twdata.dat"), before) << "a read changed the file";

  const sector_record written = record_of(patterned_bytes(300));
  file_.write_record(5, written, test_site);
  file_.close(test_site);
  bytes expected = slice(before, 0, offset_of(5));
  expected.insert(expected.end(), written.bytes.begin(), written.bytes.end());
  EXPECT_EQ(read_file("twdata.dat"), expected);
}
// The file opened for reading and writing, else writing only, else reading
// only, as long as the system refuses the access.
TEST_F(SectorFile, StepsDownTheAccessWhileTheSystemRefusesIt) {
  constexpr int refusal = system_error::access_refused;
  struct row {
    std::vector<int> open_errors;
    std::optional<access> opened_access;  // nullopt: open fails
    std::optional<error_number> open_error;
  };
  const row rows[] = {
      {{}, access::read_write, {}},
      {{refusal}, access::write_only, {}},
      {{refusal, refusal}, access::read_only, {}},
      {{refusal, refusal, refusal}, {}, error_number::path_file_access_error},
      {{refusal, refusal, system_error::sharing_violation}, {}, error_number::permission_denied},
      {{refusal, system_error::device_error}, {}, error_number::device_io_error},
  };
  const bytes before = patterned_bytes(offset_of(7) + 126);
  for (const auto& [open_errors, opened_access, open_error] : rows) {
    SCOPED_TRACE(open_errors.size());
    write_file("twdata.dat", before);
    plan.reset(first_calls_failing(call_kind::open, open_errors));
    sector_file file(test_support::failing_file_calls());
    EXPECT_EQ(error_of([&] { file.open(test_site); }), open_error);
    if (!opened_access) continue;
    EXPECT_EQ(plan.calls.back().access, *opened_access);

    // Reading needs read access. So does writing, which must know the bytes
    // it may have to put back; a refused write leaves the file alone.
    const auto refused = [&](bool allowed) {
      return allowed ? std::nullopt : std::optional(error_number::path_file_access_error);
    };
    sector_record record;
    const auto read_error = error_of([&] { file.read_record(7, record, test_site); });
    EXPECT_EQ(read_error, refused(*opened_access != access::write_only));
    const auto write_error = error_of([&] { file.write_record(7, record_of(patterned_bytes(126)), test_site); });
    EXPECT_EQ(write_error, refused(*opened_access == access::read_write));
    file.close(test_site);
    if (write_error) {
      EXPECT_EQ(read_file("twdata.dat"), before);
    }

    // A later open starts at the access found: one call.
    plan.reset();
    file.open(test_site);
    ASSERT_EQ(plan.calls.size(), 1u);
    EXPECT_EQ(plan.calls[0].access, *opened_access);
    file.close(test_site);
  }
}
// A later open refused at the last access step it knew: there is no step
// below reading only, so it is "Path/File access error" at once, and the next
// open starts from that same step again.
TEST_F(SectorFile, AReopenRefusedWithNoStepLeftFailsAtOnce) {
  write_file("twdata.dat", patterned_bytes(offset_of(7) + 126));
  sector_file file(test_support::failing_file_calls());
  plan.reset(first_calls_failing(call_kind::open, {system_error::access_refused, system_error::access_refused}));
  file.open(test_site);
  ASSERT_EQ(plan.calls.back().access, access::read_only);
  file.close(test_site);

  plan.reset({{call_kind::open, 1, system_error::access_refused}});
  EXPECT_EQ(error_of([&] { file.open(test_site); }), error_number::path_file_access_error);
  EXPECT_EQ(plan.calls.size(), 1u);

  plan.reset();
  file.open(test_site);
  ASSERT_EQ(plan.calls.size(), 1u);
  EXPECT_EQ(plan.calls[0].access, access::read_only);
  file.close(test_site);
}
// lock_and_read_record reads the record again under the run lock, one byte
// that no record reaches; the lock lasts until the close.
TEST_F(SectorFile, ReadsTheRecordAgainUnderTheRunLock) {
  write_file("twdata.dat", patterned_bytes(offset_of(3) + 126));
  file_.open(test_site);
  sector_record record;
  file_.read_record(3, record, test_site);
  EXPECT_EQ(plan.count(call_kind::lock), 0u);

  // Another run's write since: the file now ends inside the record, whose
  // rest reads as zeros.
  const bytes other = patterned_bytes(offset_of(3) + 50);
  write_file("twdata.dat", other);
  file_.lock_and_read_record(3, record, test_site);
  bytes expected_record = slice(other, offset_of(3), 50);
  expected_record.resize(126, 0);
  EXPECT_EQ(bytes_of(record), expected_record);
  ASSERT_EQ(plan.count(call_kind::lock), 1u);
  const auto lock = std::find_if(plan.calls.begin(), plan.calls.end(), [](const auto& c) { return c.kind == call_kind::lock; });
  // One past the last byte of the record at position 2147483647, in every
  // build and every release alike.
  EXPECT_EQ(lock->offset, 2147483772);

  file_.write_record(3, record_of(patterned_bytes(126)), test_site);
  const std::size_t before_close = plan.calls.size();
  file_.close(test_site);
  std::vector<call_kind> closing;
  for (std::size_t i = before_close; i < plan.calls.size(); ++i) closing.push_back(plan.calls[i].kind);
  EXPECT_EQ(closing, test_support::closing_locked_file);
}

// Open for reading only, the file will not be written: no lock is asked for.
TEST_F(SectorFile, TakesNoLockOnAFileOpenForReadingOnly) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  write_file("twdata.dat", before);
  plan.reset(first_calls_failing(call_kind::open, {system_error::access_refused, system_error::access_refused}));
  file_.open(test_site);
  sector_record record;
  file_.lock_and_read_record(3, record, test_site);
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
  EXPECT_EQ(plan.count(call_kind::lock), 0u);
}

// A create that finds the name there already: another run has just made the
// file, between this run's lookup and its create, and the file that it made
// is taken as it is, not emptied. Or the name leads nowhere, a link that the
// lookup did not see (Wine shows Windows programs no link to nothing, and its
// create finds one in another spelling): "Path not found". The lookup is
// made to miss the file, as it would before the other run's create.
TEST_F(SectorFile, ACreateThatFindsTheNameThereTakesTheFileThatIsThere) {
  const bytes other_run = patterned_bytes(offset_of(4) + 200);
  write_file("TWDATA.DAT", other_run);
  constexpr int create = test_support::opens_before_the_create + 1;
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "the other run's file" : "a link to nothing");
    std::vector<injected_failure> misses = test_support::lookup_missing_the_file;
    if (!opens) misses.push_back({call_kind::open, create + 1, system_error::no_such_file});
    plan.reset(misses);
    sector_file file(test_support::failing_file_calls());
    if (opens) {
      file.open(test_site);
      ASSERT_EQ(plan.count(call_kind::open), static_cast<std::size_t>(create + 1)) << "the lookup, the create, an open";
      EXPECT_TRUE(plan.calls[plan.calls.size() - 2].creates);
      sector_record record;
      file.read_record(4, record, test_site);
      EXPECT_EQ(bytes_of(record), slice(other_run, offset_of(4), 126));
      file.close(test_site);
    } else {
      EXPECT_EQ(error_of([&] { file.open(test_site); }), error_number::path_not_found);
    }
    EXPECT_EQ(read_file("TWDATA.DAT"), other_run);
  }
}

// While another holds the run lock, the lock is tried again after pauses
// that grow from the first to the longest, and add up to the limit: then the
// wait ends with "Permission denied" at the caller's location, nothing read
// under the lock and nothing written. A holder that lets go by the last try
// leaves the run to go on as without a wait.
TEST_F(SectorFile, WaitsForTheRunLockInGrowingPausesUpToTheLimit) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  const auto wait_with = [&](std::size_t busy_tries) {
    write_file("twdata.dat", before);
    plan.reset(first_calls_failing(call_kind::lock, std::vector<int>(busy_tries, system_error::lock_held)));
    sector_file file(test_support::failing_file_calls());
    file.open(test_site);
    sector_record record;
    constexpr call_site site{0x1234};
    std::optional<error_location> failed_at;
    try {
      file.lock_and_read_record(3, record, site);
      EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.error_number(), error_number::permission_denied);
      failed_at = failure.location();
      EXPECT_EQ(*failed_at, location_of(site));
      EXPECT_EQ(plan.count(call_kind::read), 0u) << "read under a lock not held";
      EXPECT_EQ(read_file("twdata.dat"), before);
    }
    file.close(test_site);
    EXPECT_EQ(plan.count(call_kind::lock), plan.pauses().size() + 1) << "a try after every pause";
    return failed_at.has_value();
  };

  // A holder that never lets go: 1 ms, doubled up to 100 ms, and what is
  // left of the ten seconds.
  EXPECT_TRUE(wait_with(1000));
  const std::vector<int> pauses = plan.pauses();
  std::vector<int> expected{1, 2, 4, 8, 16, 32, 64};
  expected.insert(expected.end(), 98, 100);
  expected.push_back(73);
  EXPECT_EQ(pauses, expected);
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0), 10'000);

  // Holders that let go in time, the last one at the try after the last
  // pause, and one that lets go a try too late.
  for (const std::size_t busy_tries : {std::size_t{0}, std::size_t{3}, pauses.size()}) {
    SCOPED_TRACE(busy_tries);
    EXPECT_FALSE(wait_with(busy_tries));
    EXPECT_EQ(plan.pauses(), std::vector<int>(pauses.begin(), pauses.begin() + static_cast<std::ptrdiff_t>(busy_tries)));
  }
  EXPECT_TRUE(wait_with(pauses.size() + 1));
}

// A write that fails or stores too few bytes is undone: the record's old
// bytes and the file's old length are put back before the error is raised.
TEST_F(SectorFile, AFailedWriteLeavesTheFileAsItWas) {
  struct row {
    std::int64_t length_from_record;  // the file's length relative to the record's offset
    int stored_bytes;                 // what the failing write stores first
    int error;                        // 0: it returns the short count
    error_number expected;
  };
  using n = error_number;
  const row rows[] = {
      {126 + 400, 60, 0, n::disk_full},   // record inside the file
      {126, 125, 0, n::disk_full},        // record at the end of the file
      {50, 100, 0, n::disk_full},         // file ends inside the record, the write grew it
      {50, 20, 0, n::disk_full},          // ... and stopped before the old end
      {0, 60, 0, n::disk_full},           // file ends where the record begins
      {-300, 60, 0, n::disk_full},        // file ends before the record
      {-300, 0, 0, n::disk_full},         // nothing stored at all
      {50, 90, system_error::device_error, n::device_io_error},  // failed after storing part of the record
      {126 + 400, -1, system_error::no_room, n::disk_full},
  };
  const std::int32_t sector = 9;
  for (const bool read_first : {true, false}) {
    for (const auto& [length_from_record, stored_bytes, error, expected] : rows) {
      SCOPED_TRACE(testing::Message() << "length " << length_from_record << " stored " << stored_bytes
                                      << (read_first ? "" : " without a read"));
      const bytes before =
          patterned_bytes(static_cast<std::size_t>(record_offset(sector) + length_from_record));
      write_file("twdata.dat", before);
      plan.reset({{call_kind::write, 1, error, stored_bytes}});
      sector_file file(test_support::failing_file_calls());
      file.open(test_site);
      sector_record record;
      if (read_first) file.read_record(sector, record, test_site);
      record.bytes.fill(0xEE);
      EXPECT_EQ(error_of([&] { file.write_record(sector, record, test_site); }), expected);
      EXPECT_FALSE(file.is_open());
      EXPECT_EQ(read_file("twdata.dat"), before);
      // The length comes from the read where it tells it.
      EXPECT_EQ(plan.count(call_kind::length), length_from_record > 0 ? 0u : 1u);
    }
  }
}
TEST_F(SectorFile, CloseWhenNotOpenDoesNothing) {
  file_.close(test_site);
  EXPECT_TRUE(plan.calls.empty());
  file_.open(test_site);
  file_.close(test_site);
  file_.close(test_site);
  EXPECT_EQ(plan.count(call_kind::close), 2u) << "the creation's close and one more";
  EXPECT_FALSE(file_.is_open());
}
TEST_F(SectorFile, RefusesRecordPositionsOutsideOneTo2147483647) {
  const bytes content = patterned_bytes(offset_of(1) + 126);
  write_file("twdata.dat", content);
  file_.open(test_site);
  sector_record record;
  file_.read_record(-151, record, test_site);  // position 1: the first byte of the file
  EXPECT_EQ(bytes_of(record), slice(content, 0, 126));
  file_.read_record(17043370, record, test_site);  // position 2147483647
  EXPECT_EQ(bytes_of(record), bytes(126, 0));

  plan.reset();
  for (const std::int32_t sector : {-152, INT32_MIN, 17043371, INT32_MAX}) {
    SCOPED_TRACE(sector);
    EXPECT_EQ(error_of([&] { file_.read_record(sector, record, test_site); }), error_number::bad_record_number);
    EXPECT_EQ(error_of([&] { file_.write_record(sector, record, test_site); }), error_number::bad_record_number);
  }
  EXPECT_TRUE(plan.calls.empty());
  file_.close(test_site);
  EXPECT_EQ(read_file("twdata.dat"), content);
}
TEST_F(SectorFile, RefusesRecordsOfAClosedFileAndASecondOpen) {
  sector_record record;
  EXPECT_EQ(error_of([&] { file_.read_record(1, record, test_site); }), error_number::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { file_.write_record(1, record, test_site); }), error_number::bad_file_name_or_number);
  file_.open(test_site);
  EXPECT_EQ(error_of([&] { file_.open(test_site); }), error_number::file_already_open);
  EXPECT_TRUE(file_.is_open());
}
}  // namespace
}  // namespace kestrovan
