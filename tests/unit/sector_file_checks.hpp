#pragma once

// What the tests of the sector file share: records as bytes, failures planned
// for the first calls of a kind, the error that an operation raises, a
// fixture, and the check of one row of a platform's table of errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "gamedata/sector_file.hpp"
#include "scratch_directory.hpp"
#include "test_site.hpp"

namespace kestrovan::test_support {

constexpr std::size_t offset_of(std::int32_t sector) { return static_cast<std::size_t>(record_offset(sector)); }

inline bytes bytes_of(const sector_record& record) { return bytes(record.bytes.begin(), record.bytes.end()); }

inline bytes slice(const bytes& content, std::size_t from, std::size_t count) {
  return bytes(content.begin() + static_cast<std::ptrdiff_t>(from),
               content.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline sector_record record_of(const bytes& content) {
  sector_record record;
  std::copy_n(content.begin(), sector_record::size, record.bytes.begin());
  return record;
}

// The first calls of the kind fail, one with each error in turn.
inline std::vector<injected_failure> first_calls_failing(call_kind kind, const std::vector<int>& errors) {
  std::vector<injected_failure> failures;
  for (std::size_t i = 0; i < errors.size(); ++i) failures.push_back({kind, static_cast<int>(i + 1), errors[i]});
  return failures;
}

// The error number that the operation raises, or nullopt when it returns.
template <typename Operation>
std::optional<error_number> error_of(Operation&& operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const fatal_error& failure) {
    return failure.error_number();
  }
}

// A scratch directory and a sector file on the failing calls, with nothing
// planned yet.
class sector_file_fixture : public ::testing::Test {
 protected:
  void SetUp() override { plan.reset(); }

  scratch_directory directory_;
  sector_file file_{failing_file_calls()};
};

enum class failing_step { opening, reading, writing, closing };

struct error_row {
  bool file_exists;  // a twdata.dat with sector 3's record; else an empty directory
  injected_failure failure;
  failing_step step;
  error_number expected;
};

// open, read_record and write_record of sector 3, and close, with the failure
// of the row: the error number raised, at the location that the operation's
// caller passed, and the file as it was (as written, when the close fails).
inline void expect_error_number(const error_row& row) {
  const bytes before = patterned_bytes(offset_of(3) + 126 + 10);
  const sector_record written = record_of(patterned_bytes(126));
  bytes after = before;
  std::copy(written.bytes.begin(), written.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(offset_of(3)));

  scratch_directory inner;
  if (row.file_exists) write_file("twdata.dat", before);
  plan.reset({row.failure});
  sector_file file(failing_file_calls());
  constexpr std::array<call_site, 4> sites = {call_site{1}, call_site{2}, call_site{3}, call_site{4}};
  const auto site = [&](failing_step step) { return sites[static_cast<std::size_t>(step)]; };
  sector_record record;
  try {
    file.open(site(failing_step::opening));
    file.read_record(3, record, site(failing_step::reading));
    file.write_record(3, written, site(failing_step::writing));
    file.close(site(failing_step::closing));
    ADD_FAILURE() << "no failure";
  } catch (const fatal_error& raised) {
    EXPECT_EQ(raised.error_number(), row.expected);
    EXPECT_EQ(raised.location(), location_of(site(row.step)));
  }
  if (row.failure.kind == call_kind::write || row.step == failing_step::closing) {
    EXPECT_FALSE(file.is_open()) << "a failed write or close must release the file";
  }
  file.release();
  const auto contents = directory_contents();
  if (row.file_exists) {
    EXPECT_EQ(read_file("twdata.dat"), row.step == failing_step::closing ? after : before);
  } else {
    const decltype(contents) created_empty{{"TWDATA.DAT", {}}};
    EXPECT_TRUE(contents.empty() || contents == created_empty);
  }
}

struct lock_row {
  std::vector<int> lock_errors;  // of the first lock calls
  std::size_t lock_calls;
  std::optional<error_number> expected;  // nullopt: the run goes on
};

// lock_and_read_record of sector 3 with the row's lock calls failing: the
// error number raised, or else the record read and written as without a
// failure, with the lock held only when a lock call succeeded.
inline void expect_lock_outcome(const lock_row& row) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  const sector_record written = record_of(patterned_bytes(300));
  bytes after = before;
  std::copy(written.bytes.begin(), written.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(offset_of(3)));
  write_file("twdata.dat", before);
  plan.reset(first_calls_failing(call_kind::lock, row.lock_errors));
  sector_file file(failing_file_calls());
  file.open(test_site);
  sector_record record;
  EXPECT_EQ(error_of([&] { file.lock_and_read_record(3, record, test_site); }), row.expected);
  EXPECT_EQ(plan.count(call_kind::lock), row.lock_calls);
  if (row.expected) {
    EXPECT_EQ(plan.count(call_kind::read), 0u);
    file.close(test_site);
    EXPECT_EQ(read_file("twdata.dat"), before);
    return;
  }
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
  file.write_record(3, written, test_site);
  const std::size_t before_close = plan.calls.size();
  file.close(test_site);
  std::vector<call_kind> closing;
  for (std::size_t i = before_close; i < plan.calls.size(); ++i) closing.push_back(plan.calls[i].kind);
  const bool held = row.lock_calls > row.lock_errors.size();
  EXPECT_EQ(closing, held ? closing_locked_file : std::vector<call_kind>{call_kind::close});
  EXPECT_EQ(read_file("twdata.dat"), after);
}

}  // namespace kestrovan::test_support
