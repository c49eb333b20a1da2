// The POSIX side of the sector file: the errno values sorted into error
// numbers, the access steps as open's flags, the names looked up in the
// directory, and the run lock as other processes see it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <utility>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "gamedata/sector_file.hpp"
#include "scratch_directory.hpp"
#include "sector_file_checks.hpp"

namespace kestrovan {
namespace {

using namespace test_support;

class PosixDataFile : public test_support::sector_file_fixture {};

// The mode is what the umask leaves of read and write for all: a game folder
// that its group shares (umask 002) gets a file that the group can write.
TEST_F(PosixDataFile, CreatesTheFileWithTheModeThatTheUmaskLeaves) {
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {002, 0664}, {077, 0600}}) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
    test_support::scratch_directory inner;
    sector_file file(test_support::failing_file_calls());
    const mode_t previous_mask = umask(mask);
    file.open(test_site);
    umask(previous_mask);
    file.close(test_site);
    struct stat status {};
    ASSERT_EQ(stat("TWDATA.DAT", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

// EPERM refuses the access as EACCES does. Every step is closed on exec, and
// the one-way steps do not wait for the other side of a FIFO.
TEST_F(PosixDataFile, TakesTheAccessStepsAsOpenFlags) {
  write_file("twdata.dat", patterned_bytes(offset_of(7) + 126));
  plan.reset(first_calls_failing(call_kind::open, {EPERM, EACCES, EACCES}));
  EXPECT_EQ(error_of([&] { file_.open(test_site); }), error_number::path_file_access_error);
  std::vector<int> flags;
  for (const auto& call : plan.calls) flags.push_back(call.flags);
  const std::vector<int> expected{O_RDWR | O_CLOEXEC, O_WRONLY | O_NONBLOCK | O_CLOEXEC,
                                  O_RDONLY | O_NONBLOCK | O_CLOEXEC};
  EXPECT_EQ(flags, expected);
}

// Which of several spellings is taken; each file holds its row's number as
// the first byte of sector 1's record (0 for a file that open creates).
TEST_F(PosixDataFile, FindsTheNameWithoutRegardToCaseInAFixedOrder) {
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
      // A name that the data file's name begins with, beside another
      // spelling that sorts after it, and alone.
      {{"TwData", "TwData.dat"}, "TwData.dat"},
      {{"TwData"}, "TWDATA.DAT"},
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
    file.open(test_site);
    sector_record record;
    file.read_record(1, record, test_site);
    EXPECT_EQ(record.bytes[0], expected_marker);
    file.close(test_site);

    // The name found is kept: a later open is one call.
    plan.reset();
    file.open(test_site);
    ASSERT_EQ(plan.calls.size(), 1u);
    EXPECT_EQ(plan.calls[0].path, expected);
    file.close(test_site);
  }
}
// A name of the data file that leads nowhere (a link into a volume that is
// not mounted) is "Path not found" when the lookup reaches it before a file
// that opens, also beside a file in another spelling that the game would not
// see written; nothing is created or written. A link to a file is followed.
TEST_F(PosixDataFile, ALinkToNothingIsPathNotFoundAndALinkToAFileIsFollowed) {
  struct row {
    std::string link;
    bool target_exists;
    std::string beside;   // a file under another spelling, or none
    std::string written;  // the file that the run writes; none: "Path not found"
  };
  const row rows[] = {
      {"twdata.dat", false, "", ""},
      {"TWDATA.DAT", false, "", ""},
      {"TwData.Dat", false, "", ""},
      {"twdata.dat", false, "TWDATA.DAT", ""},
      {"twdata.dat", false, "TwData.Dat", ""},
      {"TWDATA.DAT", false, "TwData.Dat", ""},
      {"TWDATA.DAT", false, "twdata.dat", "twdata.dat"},
      {"TwData.Dat", false, "TWDATA.DAT", "TWDATA.DAT"},
      {"twdata.dat", true, "", "volume/twdata.dat"},
      {"TwData.Dat", true, "", "volume/twdata.dat"},
      {"twdata.dat", true, "TWDATA.DAT", "volume/twdata.dat"},
  };
  const bytes before = patterned_bytes(offset_of(4) + 126);
  const sector_record written = record_of(patterned_bytes(126));
  for (const auto& [link, target_exists, beside, written_file] : rows) {
    SCOPED_TRACE(link + (target_exists ? " to a file" : " to nothing") + (beside.empty() ? "" : " beside " + beside));
    test_support::scratch_directory inner;
    std::filesystem::create_directory("volume");
    if (target_exists) write_file("volume/twdata.dat", before);
    if (!beside.empty()) write_file(beside, before);
    std::filesystem::create_symlink("volume/twdata.dat", link);
    const auto contents = test_support::directory_contents();
    plan.reset();
    sector_file file(test_support::failing_file_calls());
    if (written_file.empty()) {
      EXPECT_EQ(error_of([&] { file.open(test_site); }), error_number::path_not_found);
      EXPECT_FALSE(file.is_open());
      EXPECT_EQ(test_support::directory_contents(), contents);
      EXPECT_TRUE(std::filesystem::is_empty("volume"));
      EXPECT_TRUE(std::none_of(plan.calls.begin(), plan.calls.end(),
                               [](const auto& call) { return (call.flags & O_CREAT) != 0; }));
      continue;
    }
    file.open(test_site);
    sector_record record;
    file.read_record(4, record, test_site);
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(4), 126));
    file.write_record(4, written, test_site);
    file.close(test_site);
    bytes expected = before;
    std::copy(written.bytes.begin(), written.bytes.end(), expected.end() - 126);
    EXPECT_EQ(read_file(written_file), expected);
    if (!beside.empty() && beside != written_file) {
      EXPECT_EQ(read_file(beside), before);
    }
    EXPECT_EQ(test_support::directory_contents().size(), contents.size());
  }
}
// An entry that the first opens missed but that opens by the time the
// directory is read (another run has just created it) is taken, not created
// again nor taken for a link to nothing.
TEST_F(PosixDataFile, AFileThatAppearsDuringTheLookupIsTaken) {
  const bytes before = patterned_bytes(offset_of(4) + 126);
  write_file("TWDATA.DAT", before);
  plan.reset({{call_kind::open, 2, ENOENT}});
  file_.open(test_site);
  sector_record record;
  file_.read_record(4, record, test_site);
  EXPECT_EQ(bytes_of(record), slice(before, offset_of(4), 126));
  EXPECT_EQ(plan.count(call_kind::opendir), 1u);
  EXPECT_EQ(plan.count(call_kind::open), 3u) << "twdata.dat, TWDATA.DAT missed, TWDATA.DAT listed";
  EXPECT_EQ(test_support::directory_contents().size(), 1u);
}
// One call of open, read, write, close failing with an errno: the error
// number raised, at the location that the operation's caller passed.
TEST_F(PosixDataFile, SortsSystemErrorsIntoErrorNumbers) {
  using n = error_number;
  using enum call_kind;
  using enum test_support::failing_step;
  // In an empty directory the calls are: open twdata.dat and TWDATA.DAT
  // (both missing), the listing (opendir, readdir ".", "..", end,
  // closedir), open to create, close, open again, read, length, write, close.
  const test_support::error_row rows[] = {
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
      {true, {read, 1, EIO}, reading, n::device_io_error},
      {true, {read, 1, EINVAL}, reading, n::bad_record_number},
      {true, {read, 1, EOVERFLOW}, reading, n::bad_record_number},
      {true, {read, 1, ESPIPE}, reading, n::bad_record_number},
      {true, {read, 1, EAGAIN}, reading, n::permission_denied},
      {true, {read, 1, EBADF}, reading, n::path_file_access_error},
      {true, {read, 1, EISDIR}, reading, n::path_file_access_error},
      {true, {read, 1, ENXIO}, reading, n::device_unavailable},
      {true, {read, 1, ENOMEM}, reading, n::out_of_memory},
      {false, {length, 1, EIO}, writing, n::device_io_error},
      {false, {length, 1, ENOMEM}, writing, n::out_of_memory},
      {true, {write, 1, ENOSPC}, writing, n::disk_full},
      {true, {write, 1, EDQUOT}, writing, n::disk_full},
      {true, {write, 1, EFBIG}, writing, n::disk_full},
      {true, {write, 1, EIO}, writing, n::device_io_error},
      {true, {write, 1, EROFS}, writing, n::permission_denied},
      {true, {write, 1, EAGAIN}, writing, n::permission_denied},
      {true, {write, 1, EINVAL}, writing, n::bad_record_number},
      {true, {write, 1, EBADF}, writing, n::path_file_access_error},
      {true, {write, 1, ENXIO}, writing, n::device_unavailable},
      {true, {close, 1, EIO}, closing, n::device_io_error},
      {true, {close, 1, ENOSPC}, closing, n::disk_full},
      {true, {close, 1, EDQUOT}, closing, n::disk_full},
      {true, {close, 1, EFBIG}, closing, n::disk_full},
      {true, {close, 1, EINTR}, closing, n::path_file_access_error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "call " << static_cast<int>(row.failure.kind) << " #" << row.failure.nth
                                    << " errno " << std::strerror(row.failure.error));
    test_support::expect_error_number(row);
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

// The run lock is a write lock on one byte that no record reaches, as other
// processes see it, and it lasts until the close.
TEST_F(PosixDataFile, LocksOneByteBeyondEveryRecordUntilTheClose) {
  write_file("twdata.dat", patterned_bytes(offset_of(3) + 126));
  file_.open(test_site);
  sector_record record;
  file_.read_record(3, record, test_site);
  EXPECT_EQ(lock_seen_from_outside().l_type, F_UNLCK);

  file_.lock_and_read_record(3, record, test_site);
  const struct flock held = lock_seen_from_outside();
  EXPECT_EQ(held.l_type, F_WRLCK);
  EXPECT_EQ(held.l_pid, getpid());
  EXPECT_EQ(held.l_start, 2147483772) << "one past the last byte of the record at position 2147483647";
  EXPECT_EQ(held.l_len, 1);

  file_.write_record(3, record_of(patterned_bytes(126)), test_site);
  EXPECT_EQ(lock_seen_from_outside().l_type, F_WRLCK) << "released before the close";
  file_.close(test_site);
  EXPECT_EQ(lock_seen_from_outside().l_type, F_UNLCK);
}

// Another process that holds a write lock on the whole data file (another
// program's, or a run's) until it is told to let go.
class whole_file_lock_holder {
 public:
  whole_file_lock_holder() {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release_), 0);
    child_ = fork();
    if (child_ == 0) {
      ::close(release_[1]);  // or the read below would never end
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const int fd = ::open("twdata.dat", O_RDWR);
      const char held = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
      char ignored;
      _exit(write(ready[1], &held, 1) == 1 && read(release_[0], &ignored, 1) >= 0 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char held = 'n';
    EXPECT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y') << "the holder took no lock";
    ::close(ready[0]);
  }
  ~whole_file_lock_holder() { let_go(); }
  whole_file_lock_holder(const whole_file_lock_holder&) = delete;
  whole_file_lock_holder& operator=(const whole_file_lock_holder&) = delete;

  // Returns when the holder is gone, and its lock with it.
  void let_go() {
    if (child_ <= 0) return;
    ::close(release_[1]);
    int status = 0;
    waitpid(std::exchange(child_, 0), &status, 0);
  }

 private:
  pid_t child_ = 0;
  int release_[2] = {-1, -1};
};

// The lock of another process as the system reports it to a try: a holder
// that never lets go makes the wait end with "Permission denied" after
// every pause, one that lets go during a pause lets the run take the lock.
// The pauses take no time here: one that the wait would take past the limit,
// or more of them than the limit has milliseconds, makes even the holder that
// never lets go let go, so that a wait that would not end fails at once.
TEST_F(PosixDataFile, AnotherProcessHoldingTheFileIsWaitedForUpToTheLimit) {
  const bytes before = patterned_bytes(offset_of(3) + 126);
  for (const bool lets_go : {false, true}) {
    SCOPED_TRACE(lets_go ? "lets go" : "never lets go");
    write_file("twdata.dat", before);
    whole_file_lock_holder holder;
    plan.reset();
    int pause_count = 0;
    int paused = 0;
    plan.while_paused = [&] {
      ++pause_count;
      paused += plan.calls.back().milliseconds;
      if (lets_go ? pause_count == 3 : paused > run_lock_wait_limit || pause_count > run_lock_wait_limit) {
        holder.let_go();
      }
    };
    sector_file file(test_support::failing_file_calls());
    file.open(test_site);
    sector_record record;
    const auto error = error_of([&] { file.lock_and_read_record(3, record, test_site); });
    if (!lets_go) {
      EXPECT_EQ(error, error_number::permission_denied);
      const std::vector<int> pauses = plan.pauses();
      EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0), run_lock_wait_limit);
      file.close(test_site);
      EXPECT_EQ(read_file("twdata.dat"), before);
      continue;
    }
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(plan.pauses().size(), 3u);
    EXPECT_EQ(bytes_of(record), slice(before, offset_of(3), 126));
    EXPECT_EQ(lock_seen_from_outside().l_pid, getpid());
    file.close(test_site);
  }
}

// The lock call failing. A file system that keeps no locks (ENOLCK,
// EOPNOTSUPP, EINVAL) leaves the file to be read and written without one; a
// lock of another process (EAGAIN, EACCES) is tried again after a pause, and
// a signal whose handler returned at once; anything else is an error before
// the second read.
TEST_F(PosixDataFile, GoesOnWithoutALockWhereTheFileSystemKeepsNone) {
  using n = error_number;
  const test_support::lock_row rows[] = {
      {{}, 1, {}},
      {{EINTR}, 2, {}},
      {{EINTR, EINTR, ENOLCK}, 3, {}},
      {{ENOLCK}, 1, {}},
      {{EOPNOTSUPP}, 1, {}},
      {{EINVAL}, 1, {}},
      {{EACCES}, 2, {}},
      {{EAGAIN, EAGAIN}, 3, {}},
      {{EAGAIN, EINTR, EACCES}, 4, {}},
      {{EDEADLK}, 1, n::permission_denied},
      {{EINTR, EIO}, 2, n::device_io_error},
      {{ENOMEM}, 1, n::out_of_memory},
      {{EBADF}, 1, n::path_file_access_error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lock_errors.size() << " failing, the last "
                                    << std::strerror(row.lock_errors.empty() ? 0 : row.lock_errors.back()));
    test_support::expect_lock_outcome(row);
  }
}
}  // namespace
}  // namespace kestrovan
