#include "gamedata/sector_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "scratch_directory.hpp"

namespace kestrovan {
namespace {

using test_support::bytes;
using test_support::call_kind;
using test_support::injected_failure;
using test_support::patterned_bytes;
using test_support::plan;
using test_support::read_file;
using test_support::write_file;

constexpr std::size_t offset_of(std::int32_t sector) { return static_cast<std::size_t>(record_offset(sector)); }

bytes bytes_of(const sector_record& record) { return bytes(record.bytes.begin(), record.bytes.end()); }

bytes slice(const bytes& content, std::size_t from, std::size_t count) {
  return bytes(content.begin() + static_cast<std::ptrdiff_t>(from),
               content.begin() + static_cast<std::ptrdiff_t>(from + count));
}

sector_record record_of(const bytes& content) {
  sector_record record;
  std::copy_n(content.begin(), sector_record::size, record.bytes.begin());
  return record;
}

// The first calls of the kind fail, one with each errno in turn.
std::vector<injected_failure> first_calls_failing(call_kind kind, const std::vector<int>& errnos) {
  std::vector<injected_failure> failures;
  for (std::size_t i = 0; i < errnos.size(); ++i) failures.push_back({kind, static_cast<int>(i + 1), errnos[i]});
  return failures;
}

// The error number that the operation raises, or nullopt when it returns.
template <typename Operation>
std::optional<int> error_of(Operation&& operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const fatal_error& failure) {
    return failure.error_number();
  }
}

class SectorFile : public ::testing::Test {
 protected:
  void SetUp() override { plan.reset(); }

  test_support::scratch_directory directory_;
  sector_file file_{test_support::failing_file_calls()};
};

TEST_F(SectorFile, RecordsLieBackToBackBehindTheFirst19152Bytes) {
  EXPECT_EQ(record_offset(1), 19152);
  EXPECT_EQ(record_position(1), 19153);
  EXPECT_EQ(record_offset(2), 19278);
  EXPECT_EQ(record_offset(1000), 145026);

  const bytes before = patterned_bytes(offset_of(1000) + 126 + 700);
  write_file("twdata.dat", before);
  file_.open();
  sector_record record;
  for (const std::int32_t sector : {1, 2, 3, 999, 1000}) {
    file_.read_record(sector, record);
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(sector), 126)) << "sector " << sector;
  }

  // A file longer than the record: only the record's 126 bytes change.
  const sector_record written = record_of(patterned_bytes(200));
  file_.write_record(2, written);
  file_.close();
  bytes expected = before;
  std::copy(written.bytes.begin(), written.bytes.end(), expected.begin() + 19278);
  EXPECT_EQ(read_file("twdata.dat"), expected);
}

TEST_F(SectorFile, CreatesAMissingFileEmptyAsCapitals) {
  const mode_t previous_mask = umask(022);
  file_.open();
  umask(previous_mask);
  struct stat status {};
  ASSERT_EQ(stat("TWDATA.DAT", &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);

  sector_record record;
  record.bytes.fill(0xAA);
  file_.read_record(551, record);
  EXPECT_EQ(bytes_of(record), bytes(126, 0));
  EXPECT_EQ(record.fighter_count(), 0);
  EXPECT_EQ(read_file("TWDATA.DAT").size(), 0u) << "a read changed the length";

  const sector_record written = record_of(patterned_bytes(126));
  file_.write_record(551, written);
  file_.close();
  bytes expected(126 * 551 + 19152, 0);
  std::copy(written.bytes.begin(), written.bytes.end(), expected.end() - 126);
  EXPECT_EQ(read_file("TWDATA.DAT"), expected);
}

TEST_F(SectorFile, AFileEndingInsideARecordReadsZerosAndEndsAtTheRecordAfterAWrite) {
  const bytes before = patterned_bytes(offset_of(5) + 50);
  write_file("twdata.dat", before);
  file_.open();
  sector_record record;
  file_.read_record(5, record);
  bytes expected_record = slice(before, offset_of(5), 50);
  expected_record.resize(126, 0);
  EXPECT_EQ(bytes_of(record), expected_record);
  file_.read_record(1000, record);
  EXPECT_EQ(bytes_of(record), bytes(126, 0));
  EXPECT_EQ(read_file("twdata.dat"), before) << "a read changed the file";

  const sector_record written = record_of(patterned_bytes(300));
  file_.write_record(5, written);
  file_.close();
  bytes expected = slice(before, 0, offset_of(5));
  expected.insert(expected.end(), written.bytes.begin(), written.bytes.end());
  EXPECT_EQ(read_file("twdata.dat"), expected);
}

// Which of several spellings is taken; each file holds its row's number as
// the first byte of sector 1's record (0 for a file that open creates).
TEST_F(SectorFile, FindsTheNameWithoutRegardToCaseInAFixedOrder) {
  struct row {
    std::vector<std::string> names;
    std::string expected;
  };
  const row rows[] = {
      {{"Twdata.dat", "TWDATA.DAT", "twdata.dat"}, "twdata.dat"},
      {{"twdata.DAT", "Twdata.dat", "TWDATA.DAT"}, "TWDATA.DAT"},
      {{"twData.dat", "tWDATA.DAT", "TwData.dat", "TWData.dat"}, "TWData.dat"},
      {{"twdata.dat.old", "twdata.da", "xwdata.dat", "Twdata.dat"}, "Twdata.dat"},
      {{"twdata.dat.old", "_twdata.dat"}, "TWDATA.DAT"},
  };
  for (const auto& [names, expected] : rows) {
    SCOPED_TRACE(expected);
    test_support::scratch_directory inner;
    std::uint8_t expected_marker = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      bytes content(offset_of(1) + 126, 0);
      content[offset_of(1)] = static_cast<std::uint8_t>(i + 1);
      write_file(names[i], content);
      if (names[i] == expected) expected_marker = static_cast<std::uint8_t>(i + 1);
    }
    sector_file file(test_support::failing_file_calls());
    file.open();
    sector_record record;
    file.read_record(1, record);
    EXPECT_EQ(record.bytes[0], expected_marker);
    file.close();

    // The name found is kept: a later open is one call.
    plan.reset();
    file.open();
    ASSERT_EQ(plan.calls.size(), 1u);
    EXPECT_EQ(plan.calls[0].path, expected);
    file.close();
  }
}

// A name of the data file that leads nowhere (a link into a volume that is
// not mounted) is "Path not found", and nothing is created beside it; a link
// to a file is followed.
TEST_F(SectorFile, ALinkToNothingIsPathNotFoundAndALinkToAFileIsFollowed) {
  struct row {
    std::string link;
    bool target_exists;
  };
  const row rows[] = {
      {"twdata.dat", false}, {"TWDATA.DAT", false}, {"TwData.Dat", false},
      {"twdata.dat", true},  {"TwData.Dat", true},
  };
  const bytes before = patterned_bytes(offset_of(4) + 126);
  const sector_record written = record_of(patterned_bytes(126));
  for (const auto& [link, target_exists] : rows) {
    SCOPED_TRACE(link + (target_exists ? " to a file" : " to nothing"));
    test_support::scratch_directory inner;
    if (target_exists) {
      std::filesystem::create_directory("volume");
      write_file("volume/twdata.dat", before);
    }
    std::filesystem::create_symlink("volume/twdata.dat", link);
    const auto contents = test_support::directory_contents();
    plan.reset();
    sector_file file(test_support::failing_file_calls());
    if (!target_exists) {
      EXPECT_EQ(error_of([&] { file.open(); }), error_number::path_not_found);
      EXPECT_FALSE(file.is_open());
      EXPECT_EQ(test_support::directory_contents(), contents);
      EXPECT_TRUE(std::none_of(plan.calls.begin(), plan.calls.end(),
                               [](const auto& call) { return (call.flags & O_CREAT) != 0; }));
      continue;
    }
    file.open();
    sector_record record;
    file.read_record(4, record);
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(4), 126));
    file.write_record(4, written);
    file.close();
    bytes expected = before;
    std::copy(written.bytes.begin(), written.bytes.end(), expected.end() - 126);
    EXPECT_EQ(read_file("volume/twdata.dat"), expected);
    EXPECT_EQ(test_support::directory_contents().size(), contents.size());
  }
}

// An entry that the first opens missed but that opens by the time the
// directory is read (another run has just created it) is taken, not created
// again nor taken for a link to nothing.
TEST_F(SectorFile, AFileThatAppearsDuringTheLookupIsTaken) {
  const bytes before = patterned_bytes(offset_of(4) + 126);
  write_file("TWDATA.DAT", before);
  plan.reset({{call_kind::open, 2, ENOENT}});
  file_.open();
  sector_record record;
  file_.read_record(4, record);
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(4), 126));
  EXPECT_EQ(plan.count(call_kind::opendir), 1u);
  EXPECT_EQ(plan.count(call_kind::open), 3u) << "twdata.dat, TWDATA.DAT missed, TWDATA.DAT listed";
  EXPECT_EQ(test_support::directory_contents().size(), 1u);
}

// The file opened for reading and writing, else writing only, else reading
// only, as long as the system refuses the access (EACCES, EPERM).
TEST_F(SectorFile, StepsDownTheAccessWhileTheSystemRefusesIt) {
  struct row {
    std::vector<int> open_errnos;
    std::optional<int> opened_access;  // nullopt: open fails
    std::optional<int> open_error;
  };
  const row rows[] = {
      {{}, O_RDWR, {}},
      {{EACCES}, O_WRONLY, {}},
      {{EPERM, EACCES}, O_RDONLY, {}},
      {{EACCES, EACCES, EACCES}, {}, error_number::path_file_access_error},
      {{EACCES, EPERM, EAGAIN}, {}, error_number::permission_denied},
      {{EACCES, EIO}, {}, error_number::device_io_error},
  };
  const bytes before = patterned_bytes(offset_of(7) + 126);
  for (const auto& [open_errnos, opened_access, open_error] : rows) {
    SCOPED_TRACE(open_errnos.size());
    write_file("twdata.dat", before);
    plan.reset(first_calls_failing(call_kind::open, open_errnos));
    sector_file file(test_support::failing_file_calls());
    EXPECT_EQ(error_of([&] { file.open(); }), open_error);
    if (!opened_access) continue;
    EXPECT_EQ(plan.calls.back().flags & O_ACCMODE, *opened_access);

    // Reading needs read access. So does writing, which must know the bytes
    // it may have to put back; a refused write leaves the file alone.
    const auto refused = [&](bool allowed) {
      return allowed ? std::nullopt : std::optional(error_number::path_file_access_error);
    };
    sector_record record;
    const auto read_error = error_of([&] { file.read_record(7, record); });
    EXPECT_EQ(read_error, refused(*opened_access != O_WRONLY));
    const auto write_error = error_of([&] { file.write_record(7, record_of(patterned_bytes(126))); });
    EXPECT_EQ(write_error, refused(*opened_access == O_RDWR));
    file.close();
    if (write_error) {
      EXPECT_EQ(read_file("twdata.dat"), before);
    }

    // A later open starts at the access found: one call.
    plan.reset();
    file.open();
    ASSERT_EQ(plan.calls.size(), 1u);
    EXPECT_EQ(plan.calls[0].flags & O_ACCMODE, *opened_access);
    EXPECT_NE(plan.calls[0].flags & O_CLOEXEC, 0);
    file.close();
  }
}

// A later open refused at the last access step it knew: there is no step
// below reading only, so it is "Path/File access error" at once, and the next
// open starts from that same step again.
TEST_F(SectorFile, AReopenRefusedWithNoStepLeftFailsAtOnce) {
  write_file("twdata.dat", patterned_bytes(offset_of(7) + 126));
  sector_file file(test_support::failing_file_calls());
  plan.reset({{call_kind::open, 1, EACCES}, {call_kind::open, 2, EACCES}});
  file.open();
  ASSERT_EQ(plan.calls.back().flags & O_ACCMODE, O_RDONLY);
  file.close();

  plan.reset({{call_kind::open, 1, EACCES}});
  EXPECT_EQ(error_of([&] { file.open(); }), error_number::path_file_access_error);
  EXPECT_EQ(plan.calls.size(), 1u);

  plan.reset();
  file.open();
  ASSERT_EQ(plan.calls.size(), 1u);
  EXPECT_EQ(plan.calls[0].flags & O_ACCMODE, O_RDONLY);
  file.close();
}

// One call of open, read, write, close failing with an errno: the error
// number raised, at the location that the operation's caller passed.
TEST_F(SectorFile, SortsSystemErrorsIntoErrorNumbers) {
  enum step { opening, reading, writing, closing };
  struct row {
    bool file_exists;
    injected_failure failure;
    step failing_step;
    int expected;
  };
  namespace n = error_number;
  using enum call_kind;
  // In an empty directory the calls are: open twdata.dat and TWDATA.DAT
  // (both missing), the listing (opendir, readdir ".", "..", end,
  // closedir), open to create, close, open again, pread, fstat, pwrite, close.
  const row rows[] = {
      {true, {open, 1, EIO}, opening, n::device_io_error},
      {true, {open, 1, EROFS}, opening, n::permission_denied},
      {true, {open, 1, EAGAIN}, opening, n::permission_denied},
      {true, {open, 1, ETXTBSY}, opening, n::permission_denied},
      {true, {open, 1, ENXIO}, opening, n::device_unavailable},
      {true, {open, 1, ENODEV}, opening, n::device_unavailable},
      {true, {open, 1, ENOMEM}, opening, n::out_of_memory},
      {true, {open, 1, ENOTDIR}, opening, n::path_not_found},
      {true, {open, 1, EMFILE}, opening, n::path_file_access_error},
      {true, {open, 1, ENFILE}, opening, n::path_file_access_error},
      {true, {open, 1, EISDIR}, opening, n::path_file_access_error},
      {true, {open, 1, ELOOP}, opening, n::path_file_access_error},
      {true, {open, 1, ENOSPC}, opening, n::disk_full},
      {false, {opendir, 1, EACCES}, opening, n::path_file_access_error},
      {false, {opendir, 1, ENOENT}, opening, n::path_not_found},
      {false, {opendir, 1, ENOMEM}, opening, n::out_of_memory},
      {false, {readdir, 2, EIO}, opening, n::device_io_error},
      {false, {open, 3, ENOSPC}, opening, n::too_many_files},
      {false, {open, 3, EDQUOT}, opening, n::disk_full},
      {false, {open, 3, EMLINK}, opening, n::too_many_files},
      {false, {open, 3, EACCES}, opening, n::path_file_access_error},
      {false, {open, 3, EPERM}, opening, n::path_file_access_error},
      {false, {open, 3, EROFS}, opening, n::permission_denied},
      {false, {open, 3, ENOENT}, opening, n::path_not_found},
      {false, {open, 3, EIO}, opening, n::device_io_error},
      {false, {close, 1, EIO}, opening, n::device_io_error},
      {false, {open, 4, ENOENT}, opening, n::file_not_found},
      {false, {open, 4, EMFILE}, opening, n::path_file_access_error},
      {false, {open, 4, EDQUOT}, opening, n::disk_full},
      {true, {pread, 1, EIO}, reading, n::device_io_error},
      {true, {pread, 1, EINVAL}, reading, n::bad_record_number},
      {true, {pread, 1, EOVERFLOW}, reading, n::bad_record_number},
      {true, {pread, 1, ESPIPE}, reading, n::bad_record_number},
      {true, {pread, 1, EAGAIN}, reading, n::permission_denied},
      {true, {pread, 1, EBADF}, reading, n::path_file_access_error},
      {true, {pread, 1, EISDIR}, reading, n::path_file_access_error},
      {true, {pread, 1, ENXIO}, reading, n::device_unavailable},
      {true, {pread, 1, ENOMEM}, reading, n::out_of_memory},
      {false, {fstat, 1, EIO}, writing, n::device_io_error},
      {false, {fstat, 1, ENOMEM}, writing, n::out_of_memory},
      {true, {pwrite, 1, ENOSPC}, writing, n::disk_full},
      {true, {pwrite, 1, EDQUOT}, writing, n::disk_full},
      {true, {pwrite, 1, EFBIG}, writing, n::disk_full},
      {true, {pwrite, 1, EIO}, writing, n::device_io_error},
      {true, {pwrite, 1, EROFS}, writing, n::permission_denied},
      {true, {pwrite, 1, EAGAIN}, writing, n::permission_denied},
      {true, {pwrite, 1, EINVAL}, writing, n::bad_record_number},
      {true, {pwrite, 1, EBADF}, writing, n::path_file_access_error},
      {true, {pwrite, 1, ENXIO}, writing, n::device_unavailable},
      {true, {close, 1, EIO}, closing, n::device_io_error},
      {true, {close, 1, ENOSPC}, closing, n::disk_full},
      {true, {close, 1, EDQUOT}, closing, n::disk_full},
      {true, {close, 1, EFBIG}, closing, n::disk_full},
      {true, {close, 1, EINTR}, closing, n::path_file_access_error},
  };
  const bytes before = patterned_bytes(offset_of(3) + 126 + 10);
  const sector_record written = record_of(patterned_bytes(126));
  bytes after = before;
  std::copy(written.bytes.begin(), written.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(offset_of(3)));

  for (const auto& [file_exists, failure, failing_step, expected] : rows) {
    SCOPED_TRACE(testing::Message() << "call " << static_cast<int>(failure.kind) << " #" << failure.nth
                                    << " errno " << std::strerror(failure.errno_value));
    test_support::scratch_directory inner;
    if (file_exists) write_file("twdata.dat", before);
    plan.reset({failure});
    sector_file file(test_support::failing_file_calls());
    const std::array<std::source_location, 4> sites = {
        std::source_location::current(),
        std::source_location::current(),
        std::source_location::current(),
        std::source_location::current(),
    };
    sector_record record;
    try {
      file.open(sites[opening]);
      file.read_record(3, record, sites[reading]);
      file.write_record(3, written, sites[writing]);
      file.close(sites[closing]);
      ADD_FAILURE() << "no failure";
    } catch (const fatal_error& raised) {
      EXPECT_EQ(raised.error_number(), expected);
      EXPECT_EQ(raised.location(), location_of(sites[failing_step]));
    }
    if (failure.kind == pwrite || failing_step == closing) {
      EXPECT_FALSE(file.is_open()) << "a failed write or close must release the file";
    }
    const auto contents = test_support::directory_contents();
    if (file_exists) {
      EXPECT_EQ(read_file("twdata.dat"), failing_step == closing ? after : before);
    } else {
      const decltype(contents) created_empty{{"TWDATA.DAT", {}}};
      EXPECT_TRUE(contents.empty() || contents == created_empty);
    }
  }
}

// The lock that conflicts with a write lock on the whole data file, as
// another process sees it (closing a descriptor of the file in this one
// would release this process's locks).
struct flock lock_seen_from_outside() {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const int fd = ::open("twdata.dat", O_RDWR);
    const bool asked = fd >= 0 && fcntl(fd, F_GETLK, &query) == 0;
    if (!asked) query.l_type = -1;
    _exit(write(ends[1], &query, sizeof query) == sizeof query ? 0 : 1);
  }
  ::close(ends[1]);
  struct flock seen {};
  EXPECT_EQ(read(ends[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
  ::close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return seen;
}

// lock_and_read_record reads the record again under a write lock on one byte
// that no record reaches, and the lock lasts until the close.
TEST_F(SectorFile, LocksOneByteBeyondEveryRecordUntilTheClose) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  write_file("twdata.dat", before);
  file_.open();
  sector_record record;
  file_.read_record(3, record);
  EXPECT_EQ(lock_seen_from_outside().l_type, F_UNLCK);

  // Changed since: the file now ends inside the record, whose rest reads as
  // zeros.
  write_file("twdata.dat", patterned_bytes(offset_of(3) + 50));
  file_.lock_and_read_record(3, record);
  bytes expected_record = slice(before, offset_of(3), 50);
  expected_record.resize(126, 0);
  EXPECT_EQ(bytes_of(record), expected_record);
  const struct flock held = lock_seen_from_outside();
  EXPECT_EQ(held.l_type, F_WRLCK);
  EXPECT_EQ(held.l_pid, getpid());
  EXPECT_GT(held.l_start, record_offset(17043370) + 125) << "the record at position 2147483647 reaches the lock";
  EXPECT_EQ(held.l_len, 1);

  file_.write_record(3, record_of(patterned_bytes(126)));
  EXPECT_EQ(lock_seen_from_outside().l_type, F_WRLCK) << "released before the close";
  file_.close();
  EXPECT_EQ(lock_seen_from_outside().l_type, F_UNLCK);
}

// The lock call failing. A file system that keeps no locks (ENOLCK,
// EOPNOTSUPP, EINVAL) leaves the file to be read and written without one; a
// signal whose handler returned interrupts the wait, which goes on; anything
// else is an error before the second read.
TEST_F(SectorFile, GoesOnWithoutALockWhereTheFileSystemKeepsNone) {
  struct row {
    std::vector<int> lock_errnos;  // of the first lock calls
    std::size_t lock_calls;
    std::optional<int> expected;
  };
  namespace n = error_number;
  const row rows[] = {
      {{}, 1, {}},
      {{EINTR}, 2, {}},
      {{EINTR, EINTR, ENOLCK}, 3, {}},
      {{ENOLCK}, 1, {}},
      {{EOPNOTSUPP}, 1, {}},
      {{EINVAL}, 1, {}},
      {{EDEADLK}, 1, n::permission_denied},
      {{EACCES}, 1, n::permission_denied},
      {{EAGAIN}, 1, n::permission_denied},
      {{EINTR, EIO}, 2, n::device_io_error},
      {{ENOMEM}, 1, n::out_of_memory},
      {{EBADF}, 1, n::path_file_access_error},
  };
  const bytes before = patterned_bytes(offset_of(3) + 126);
  const sector_record written = record_of(patterned_bytes(300));
  bytes after = before;
  std::copy(written.bytes.begin(), written.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(offset_of(3)));
  for (const auto& [lock_errnos, lock_calls, expected] : rows) {
    SCOPED_TRACE(testing::Message() << lock_errnos.size() << " failing, the last "
                                    << std::strerror(lock_errnos.empty() ? 0 : lock_errnos.back()));
    write_file("twdata.dat", before);
    plan.reset(first_calls_failing(call_kind::fcntl, lock_errnos));
    sector_file file(test_support::failing_file_calls());
    file.open();
    sector_record record;
    EXPECT_EQ(error_of([&] { file.lock_and_read_record(3, record); }), expected);
    EXPECT_EQ(plan.count(call_kind::fcntl), lock_calls);
    if (expected) {
      EXPECT_EQ(plan.count(call_kind::pread), 0u);
      file.close();
      EXPECT_EQ(read_file("twdata.dat"), before);
      continue;
    }
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
    file.write_record(3, written);
    file.close();
    EXPECT_EQ(read_file("twdata.dat"), after);
  }

  // Open for reading only, the file will not be written: no lock is asked for.
  write_file("twdata.dat", before);
  plan.reset({{call_kind::open, 1, EACCES}, {call_kind::open, 2, EACCES}});
  sector_file file(test_support::failing_file_calls());
  file.open();
  sector_record record;
  file.lock_and_read_record(3, record);
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
  EXPECT_EQ(plan.count(call_kind::fcntl), 0u);
}

// A write that fails or stores too few bytes is undone: the record's old
// bytes and the file's old length are put back before the error is raised.
TEST_F(SectorFile, AFailedWriteLeavesTheFileAsItWas) {
  struct row {
    std::int64_t length_from_record;  // the file's length relative to the record's offset
    int stored_bytes;                 // what the failing write stores first
    int errno_value;                  // 0: it returns the short count
    int expected;
  };
  namespace n = error_number;
  const row rows[] = {
      {126 + 400, 60, 0, n::disk_full},   // record inside the file
      {126, 125, 0, n::disk_full},        // record at the end of the file
      {50, 100, 0, n::disk_full},         // file ends inside the record, the write grew it
      {50, 20, 0, n::disk_full},          // ... and stopped before the old end
      {0, 60, 0, n::disk_full},           // file ends where the record begins
      {-300, 60, 0, n::disk_full},        // file ends before the record
      {-300, 0, 0, n::disk_full},         // nothing stored at all
      {50, 90, EIO, n::device_io_error},  // failed after storing part of the record
      {126 + 400, -1, ENOSPC, n::disk_full},
  };
  const std::int32_t sector = 9;
  for (const bool read_first : {true, false}) {
    for (const auto& [length_from_record, stored_bytes, errno_value, expected] : rows) {
      SCOPED_TRACE(testing::Message() << "length " << length_from_record << " stored " << stored_bytes
                                      << (read_first ? "" : " without a read"));
      const bytes before =
          patterned_bytes(static_cast<std::size_t>(record_offset(sector) + length_from_record));
      write_file("twdata.dat", before);
      plan.reset({{call_kind::pwrite, 1, errno_value, stored_bytes}});
      sector_file file(test_support::failing_file_calls());
      file.open();
      sector_record record;
      if (read_first) file.read_record(sector, record);
      record.bytes.fill(0xEE);
      EXPECT_EQ(error_of([&] { file.write_record(sector, record); }), expected);
      EXPECT_FALSE(file.is_open());
      EXPECT_EQ(read_file("twdata.dat"), before);
      // The length comes from the read where it tells it.
      EXPECT_EQ(plan.count(call_kind::fstat), length_from_record > 0 ? 0u : 1u);
    }
  }
}

TEST_F(SectorFile, CloseWhenNotOpenDoesNothing) {
  file_.close();
  EXPECT_TRUE(plan.calls.empty());
  file_.open();
  file_.close();
  file_.close();
  EXPECT_EQ(plan.count(call_kind::close), 2u) << "the creation's close and one more";
  EXPECT_FALSE(file_.is_open());
}

TEST_F(SectorFile, RefusesRecordPositionsOutsideOneTo2147483647) {
  const bytes content = patterned_bytes(offset_of(1) + 126);
  write_file("twdata.dat", content);
  file_.open();
  sector_record record;
  file_.read_record(-151, record);  // position 1: the first byte of the file
  EXPECT_EQ(bytes_of(record), slice(content, 0, 126));
  file_.read_record(17043370, record);  // position 2147483647
  EXPECT_EQ(bytes_of(record), bytes(126, 0));

  plan.reset();
  for (const std::int32_t sector : {-152, INT32_MIN, 17043371, INT32_MAX}) {
    SCOPED_TRACE(sector);
    EXPECT_EQ(error_of([&] { file_.read_record(sector, record); }), error_number::bad_record_number);
    EXPECT_EQ(error_of([&] { file_.write_record(sector, record); }), error_number::bad_record_number);
  }
  EXPECT_TRUE(plan.calls.empty());
  file_.close();
  EXPECT_EQ(read_file("twdata.dat"), content);
}

TEST_F(SectorFile, RefusesRecordsOfAClosedFileAndASecondOpen) {
  sector_record record;
  EXPECT_EQ(error_of([&] { file_.read_record(1, record); }), error_number::bad_file_name_or_number);
  EXPECT_EQ(error_of([&] { file_.write_record(1, record); }), error_number::bad_file_name_or_number);
  file_.open();
  EXPECT_EQ(error_of([&] { file_.open(); }), error_number::file_already_open);
  EXPECT_TRUE(file_.is_open());
}

}  // namespace
}  // namespace kestrovan
