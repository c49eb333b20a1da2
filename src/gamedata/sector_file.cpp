#include "gamedata/sector_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "errors/fatal_error.hpp"

namespace kestrovan {
namespace {

namespace n = error_number;


// How the system's errno values are sorted into error numbers: the rows of
// the kind of call first, then the conditions of the storage device, which
// are the same for every call; a value that no row names is error 75.
struct errno_row {
  int errno_value;
  int number;
};

constexpr errno_row device_rows[] = {
    {EROFS, n::permission_denied},  // write-protected medium
    {EAGAIN, n::permission_denied},  // lock or sharing violation
    {EWOULDBLOCK, n::permission_denied},
    {ETXTBSY, n::permission_denied},
    {EIO, n::device_io_error},
    {ENXIO, n::device_unavailable},
    {ENODEV, n::device_unavailable},
    {ENOMEM, n::out_of_memory},
    // No room: for a write, for a close that stores what the system had
    // deferred, for an open that must copy the file first (an overlay).
    {ENOSPC, n::disk_full},
    {EDQUOT, n::disk_full},
    {EFBIG, n::disk_full},
};

// Opening an existing file and looking through the directory. A missing
// file never gets here (it is created), so ENOENT means the directory.
constexpr errno_row opening_rows[] = {
    {ENOENT, n::path_not_found},
    {ENOTDIR, n::path_not_found},
};

constexpr errno_row creating_rows[] = {
    {ENOENT, n::path_not_found},
    {ENOTDIR, n::path_not_found},
    {ENOSPC, n::too_many_files},  // the directory can take no further entry
    {EMLINK, n::too_many_files},
};

// Opening the file just created.
constexpr errno_row reopening_rows[] = {
    {ENOENT, n::file_not_found},
    {ENOTDIR, n::path_not_found},
};

// Reading a record, or learning the file's length before a write.
constexpr errno_row reading_rows[] = {
    {EINVAL, n::bad_record_number},  // a position that cannot be reached
    {EOVERFLOW, n::bad_record_number},
    {ESPIPE, n::bad_record_number},
};

constexpr errno_row writing_rows[] = {
    {EINVAL, n::bad_record_number},
    {EOVERFLOW, n::bad_record_number},
    {ESPIPE, n::bad_record_number},
};

// Taking the run lock. A file system that keeps no locks answers with one
// of the refusals, and the run goes on without the lock there.
constexpr int lock_refusals[] = {ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL};

constexpr errno_row locking_rows[] = {
    {EDEADLK, n::permission_denied},  // lock violations
    {EACCES, n::permission_denied},
};

int error_for(std::span<const errno_row> call_rows, int errno_value) noexcept {
  for (const auto rows : {call_rows, std::span<const errno_row>(device_rows)}) {
    for (const auto& row : rows) {
      if (row.errno_value == errno_value) return row.number;
    }
  }
  return n::path_file_access_error;
}

// The access steps: reading and writing, else writing only, else reading only.
// Opened one way only, a FIFO in the file's place would wait for ever for its
// other side; opened both ways it does not wait. For a plain file the flag
// changes nothing.
constexpr int access_steps[] = {O_RDWR, O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK};

bool is_access_refusal(int errno_value) noexcept { return errno_value == EACCES || errno_value == EPERM; }

// The run lock is one byte past the farthest byte that a record can hold:
// record positions are at most 2^31 - 1, counted from 1, so no record reaches
// beyond byte 2^31 + 123 (sector 1000's record ends at byte 145151). No
// data lies there, so the lock hinders no program that reads or writes the
// file, the game included; only runs that take the same lock wait for it.
constexpr std::int64_t run_lock_offset = std::int64_t{std::numeric_limits<std::int32_t>::max()} - 1 +
                                         static_cast<std::int64_t>(sector_record::size);
static_assert(run_lock_offset <= std::numeric_limits<off_t>::max(), "the lock byte needs 64-bit file offsets");

constexpr char exact_name[] = "twdata.dat";
constexpr char created_name[] = "TWDATA.DAT";

char lower_case(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_spelling(const char* name) noexcept {
  if (std::strlen(name) != std::strlen(exact_name)) return false;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    if (lower_case(name[i]) != exact_name[i]) return false;
  }
  return true;
}

// Which of two spellings open takes: "twdata.dat", then "TWDATA.DAT", then
// the others in byte order.
bool is_taken_before(const char* name, const char* other) noexcept {
  for (const char* preferred : {exact_name, created_name}) {
    if (std::strcmp(name, preferred) == 0) return true;
    if (std::strcmp(other, preferred) == 0) return false;
  }
  return std::strcmp(name, other) < 0;
}

}  // namespace

const file_system_calls& system_file_calls() noexcept {
  // Small functions of the program's own rather than the addresses of the C
  // library's: an address taken is bound when the program is loaded, a call
  // only when it is first made, and most of these are never called.
  static constexpr file_system_calls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, void* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); },
      [](int fd, const void* buffer, std::size_t count, off_t offset) { return ::pwrite(fd, buffer, count, offset); },
      [](int fd) { return ::close(fd); },
      [](int fd, struct stat* status) { return ::fstat(fd, status); },
      [](int fd, off_t length) { return ::ftruncate(fd, length); },
      [](const char* path) { return ::opendir(path); },
      [](DIR* directory) { return ::readdir(directory); },
      [](DIR* directory) { return ::closedir(directory); },
      [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
  };
  return calls;
}

void sector_file::open(const std::source_location& where) {
  if (fd_ >= 0) raise_fatal_error(n::file_already_open, where);
  knows_record_in_file_ = false;

  if (name_[0] != '\0') {
    // Every try of the search after the first: one open with what worked.
    // Written out rather than left to open_existing, whose layered calls made
    // a long search a fifth dearer (measured); a refusal or a vanished file
    // goes on as open_existing and the first search would.
    fd_ = calls_.open(name_.data(), access_steps[first_access_step_] | O_CLOEXEC, 0);
    if (fd_ >= 0) return;
    if (errno != ENOENT) {
      if (!is_access_refusal(errno) || first_access_step_ + 1 == std::size(access_steps)) {
        raise_fatal_error(error_for(opening_rows, errno), where);
      }
      ++first_access_step_;  // refused now: the later steps, as open_existing takes them
      if (open_existing(name_.data(), where)) return;
    }
    name_ = {};  // gone since the last open: look for it anew
    first_access_step_ = 0;
  }
  if (open_existing(exact_name, where) || open_existing(created_name, where)) return;
  // Neither name opens: the directory tells whether the file is there under
  // another spelling, and else whether it is truly missing. An entry that
  // still cannot be found when opened is a link to nothing (a volume not
  // mounted, say): a file created beside it would never be seen by the game.
  file_name listed{};
  if (find_spelling(listed, where)) {
    if (!open_existing(listed.data(), where)) raise_fatal_error(n::path_not_found, where);
    return;
  }
  create_file(where);
  fd_ = open_with_access_steps(created_name);
  if (fd_ < 0) raise_fatal_error(error_for(reopening_rows, errno), where);
  std::memcpy(name_.data(), created_name, sizeof created_name);
}

// The descriptor, or -1 with errno of the last step tried.
int sector_file::open_with_access_steps(const char* name) noexcept {
  for (std::size_t step = first_access_step_; step < std::size(access_steps); ++step) {
    const int fd = calls_.open(name, access_steps[step] | O_CLOEXEC, 0);
    if (fd >= 0) {
      first_access_step_ = step;
      return fd;
    }
    if (!is_access_refusal(errno)) return -1;
  }
  return -1;
}

// True when the file is open under the name, false when there is no such file.
bool sector_file::open_existing(const char* name, const std::source_location& where) {
  fd_ = open_with_access_steps(name);
  if (fd_ >= 0) {
    if (name != name_.data()) std::memcpy(name_.data(), name, name_.size());
    return true;
  }
  if (errno == ENOENT) return false;
  raise_fatal_error(error_for(opening_rows, errno), where);
}

// The directory's entry of the data file's name that open takes, in any
// spelling. The two tried first may be listed too: they may have appeared
// since, or be links to nothing.
bool sector_file::find_spelling(file_name& found, const std::source_location& where) {
  DIR* directory = calls_.opendir(".");
  if (directory == nullptr) raise_fatal_error(error_for(opening_rows, errno), where);
  bool any = false;
  for (;;) {
    errno = 0;
    const dirent* entry = calls_.readdir(directory);
    if (entry == nullptr) break;
    if (is_spelling(entry->d_name) && (!any || is_taken_before(entry->d_name, found.data()))) {
      std::memcpy(found.data(), entry->d_name, found.size());
      any = true;
    }
  }
  const int listing_errno = errno;
  calls_.closedir(directory);  // nothing to lose: the listing is complete or failed
  if (listing_errno != 0) raise_fatal_error(error_for(opening_rows, listing_errno), where);
  return any;
}

// An empty TWDATA.DAT with the ordinary mode, closed at once. A file that
// appears under that name meanwhile is left as it is.
void sector_file::create_file(const std::source_location& where) {
  const int fd = calls_.open(created_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return;
    raise_fatal_error(error_for(creating_rows, errno), where);
  }
  if (calls_.close(fd) != 0) raise_fatal_error(error_for({}, errno), where);
}

void sector_file::require_open(const std::source_location& where) const {
  if (fd_ < 0) raise_fatal_error(n::bad_file_name_or_number, where);
}

std::int64_t sector_file::checked_offset(std::int32_t sector_number, const std::source_location& where) const {
  const std::int64_t position = record_position(sector_number);
  if (position < 1 || position > std::numeric_limits<std::int32_t>::max()) {
    raise_fatal_error(n::bad_record_number, where);
  }
  return position - 1;
}

void sector_file::read_record(std::int32_t sector_number, sector_record& record, const std::source_location& where) {
  require_open(where);
  const std::int64_t offset = checked_offset(sector_number, where);
  const ssize_t got = calls_.pread(fd_, record.bytes.data(), record.bytes.size(), static_cast<off_t>(offset));
  if (got < 0) raise_fatal_error(error_for(reading_rows, errno), where);
  const auto bytes_read = static_cast<std::size_t>(got);
  std::fill(record.bytes.begin() + static_cast<std::ptrdiff_t>(bytes_read), record.bytes.end(), std::uint8_t{0});

  knows_record_in_file_ = true;
  sector_in_file_ = sector_number;
  bytes_in_file_ = bytes_read;
  record_in_file_ = record;
}

void sector_file::lock_and_read_record(std::int32_t sector_number, sector_record& record,
                                       const std::source_location& where) {
  require_open(where);
  // A write lock needs write access, and a file open for reading only will
  // not be written: there is nothing to keep other runs from.
  if ((access_steps[first_access_step_] & O_ACCMODE) != O_RDONLY) take_run_lock(where);
  // Not through read_record: with the search's read as its only call, the
  // compiler builds it into the search loop, and a try costs about 20
  // instructions less (measured).
  learn_record_in_file(sector_number, checked_offset(sector_number, where), where);
  record = record_in_file_;
}

// Held until the file is closed: closing any descriptor of the file would
// release it, and the sector file keeps only the one. A signal that ends the
// run ends the wait with it; one whose handler returns interrupts the wait,
// which goes on.
void sector_file::take_run_lock(const std::source_location& where) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(run_lock_offset);
  lock.l_len = 1;
  while (calls_.fcntl(fd_, F_SETLKW, &lock) != 0) {
    if (errno == EINTR) continue;
    if (std::find(std::begin(lock_refusals), std::end(lock_refusals), errno) != std::end(lock_refusals)) return;
    raise_fatal_error(error_for(locking_rows, errno), where);
  }
}

// The record as it lies in the file now, zeros beyond the file's end: for
// the read under the run lock, and for a write with no read of its record
// since the open.
void sector_file::learn_record_in_file(std::int32_t sector_number, std::int64_t offset,
                                       const std::source_location& where) {
  const ssize_t got =
      calls_.pread(fd_, record_in_file_.bytes.data(), record_in_file_.bytes.size(), static_cast<off_t>(offset));
  if (got < 0) raise_fatal_error(error_for(reading_rows, errno), where);
  knows_record_in_file_ = true;
  sector_in_file_ = sector_number;
  bytes_in_file_ = static_cast<std::size_t>(got);
  std::fill(record_in_file_.bytes.begin() + static_cast<std::ptrdiff_t>(bytes_in_file_), record_in_file_.bytes.end(),
            std::uint8_t{0});
}

void sector_file::write_record(std::int32_t sector_number, const sector_record& record,
                               const std::source_location& where) {
  require_open(where);
  const std::int64_t offset = checked_offset(sector_number, where);
  if (!knows_record_in_file_ || sector_in_file_ != sector_number) {
    learn_record_in_file(sector_number, offset, where);
  }

  // The length to go back to, when the write can make the file grow: a read
  // that got some of the record's bytes tells where the file ended; one that
  // got none does not, so ask.
  std::int64_t old_length = -1;
  if (bytes_in_file_ == 0) {
    struct stat status {};
    if (calls_.fstat(fd_, &status) != 0) raise_fatal_error(error_for(reading_rows, errno), where);
    old_length = status.st_size;
  } else if (bytes_in_file_ < sector_record::size) {
    old_length = offset + static_cast<std::int64_t>(bytes_in_file_);
  }

  const ssize_t put = calls_.pwrite(fd_, record.bytes.data(), record.bytes.size(), static_cast<off_t>(offset));
  if (put == static_cast<ssize_t>(record.bytes.size())) {
    record_in_file_ = record;
    bytes_in_file_ = record.bytes.size();
    return;
  }
  const int failure = put < 0 ? error_for(writing_rows, errno) : n::disk_full;
  put_back_record_in_file(offset, put, old_length);
  release();
  raise_fatal_error(failure, where);
}

// Undoes a failed or short write as far as the system lets it: the old bytes
// where the write may have stored some, then the old length.
void sector_file::put_back_record_in_file(std::int64_t offset, ssize_t put, std::int64_t old_length) noexcept {
  const std::size_t stored = put < 0 ? sector_record::size : static_cast<std::size_t>(put);
  const std::size_t old_bytes = std::min(stored, bytes_in_file_);
  if (old_bytes > 0) calls_.pwrite(fd_, record_in_file_.bytes.data(), old_bytes, static_cast<off_t>(offset));
  if (old_length >= 0) calls_.ftruncate(fd_, static_cast<off_t>(old_length));
}

void sector_file::close(const std::source_location& where) {
  if (fd_ < 0) return;
  knows_record_in_file_ = false;
  if (calls_.close(std::exchange(fd_, -1)) != 0) raise_fatal_error(error_for({}, errno), where);
}

void sector_file::release() noexcept {
  if (fd_ < 0) return;
  knows_record_in_file_ = false;
  calls_.close(std::exchange(fd_, -1));
}

}  // namespace kestrovan
