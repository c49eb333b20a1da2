#include "platform/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

#include "errors/error_number.hpp"
#include "errors/system_error_rows.hpp"
#include "platform/posix/file_system_calls.hpp"
#include "platform/posix/sleep_whole.hpp"

namespace kestrovan {
namespace {

using n = error_number;

// How the system's errno values are sorted into error numbers.
using errno_row = system_error_row<int>;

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
// file is the caller's to handle, so ENOENT here means the directory.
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

// Reading a record, or learning the file's length before a write; writing.
constexpr errno_row positioning_rows[] = {
    {EINVAL, n::bad_record_number},  // a position that cannot be reached
    {EOVERFLOW, n::bad_record_number},
    {ESPIPE, n::bad_record_number},
};

// Taking the run lock. A file system that keeps no locks answers with one
// of the refusals, and the run goes on without the lock there. Another
// process holding the byte answers with one of the conflicts.
constexpr int lock_refusals[] = {ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL};
constexpr int lock_conflicts[] = {EAGAIN, EWOULDBLOCK, EACCES};

constexpr errno_row locking_rows[] = {
    {EDEADLK, n::permission_denied},  // a lock violation
};

bool is_one_of(std::span<const int> values, int errno_value) noexcept {
  return std::find(values.begin(), values.end(), errno_value) != values.end();
}

error_number error_for(std::span<const errno_row> call_rows, int errno_value) noexcept {
  return error_for<int>(call_rows, device_rows, errno_value);
}

// The flags of the access steps. Opened one way only, a FIFO in the file's
// place would wait for ever for its other side; opened both ways it does not
// wait. For a plain file the flag changes nothing.
constexpr int access_flags[] = {O_RDWR, O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK};
static_assert(std::size(access_flags) == static_cast<std::size_t>(data_file::access::read_only) + 1);

bool is_access_refusal(int errno_value) noexcept { return errno_value == EACCES || errno_value == EPERM; }

static_assert(std::numeric_limits<off_t>::max() >= std::numeric_limits<std::int64_t>::max(),
              "offsets beyond 2^31 need 64-bit file offsets");

char lower_case(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_spelling(const char* name) noexcept {
  if (std::strlen(name) != std::strlen(data_file::exact_name)) return false;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    if (lower_case(name[i]) != data_file::exact_name[i]) return false;
  }
  return true;
}

// Which of two spellings open takes: "twdata.dat", then "TWDATA.DAT", then
// the others in byte order.
bool is_taken_before(const char* name, const char* other) noexcept {
  for (const char* preferred : {data_file::exact_name, data_file::created_name}) {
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
      [](const char* path, struct stat* status) { return ::lstat(path, status); },
      [](const timespec* length, timespec* left) { return ::nanosleep(length, left); },
  };
  return calls;
}

namespace data_file {

namespace {

// The failures apart from the calls, so that each call stays small enough to
// be inlined into the sector file: a search makes hundreds of them.
[[gnu::cold]] opened failed_open(int failure) noexcept {
  return {no_handle, error_for(opening_rows, failure), failure == ENOENT, is_access_refusal(failure)};
}

[[gnu::cold]] moved failed(std::span<const errno_row> call_rows, int failure) noexcept {
  return {-1, error_for(call_rows, failure)};
}

}  // namespace

opened open_file(const file_system_calls& calls, const char* name, access how) noexcept {
  const int fd = calls.open(name, access_flags[static_cast<std::size_t>(how)] | O_CLOEXEC, 0);
  if (fd >= 0) return {fd};
  return failed_open(errno);
}

bool names_ignore_case() noexcept { return false; }

listed find_spelling(const file_system_calls& calls, file_name& found) noexcept {
  DIR* directory = calls.opendir(".");
  if (directory == nullptr) return {false, error_for(opening_rows, errno)};
  bool any = false;
  for (;;) {
    errno = 0;
    const dirent* entry = calls.readdir(directory);
    if (entry == nullptr) break;
    if (is_spelling(entry->d_name) && (!any || is_taken_before(entry->d_name, found.data()))) {
      std::memcpy(found.data(), entry->d_name, found.size());
      any = true;
    }
  }
  const int listing_errno = errno;
  calls.closedir(directory);  // nothing to lose: the listing is complete or failed
  if (listing_errno != 0) return {false, error_for(opening_rows, listing_errno)};
  return {any};
}

listed find_entry(const file_system_calls& calls, const char* name) noexcept {
  struct stat status {};
  if (calls.lstat(name, &status) == 0) return {true};
  if (errno == ENOENT) return {};
  return {false, error_for(opening_rows, errno)};
}

// O_EXCL: a link under the name, even one to nothing, is there already.
created create_file(const file_system_calls& calls, const char* name) noexcept {
  const int fd = calls.open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? created{true} : created{false, error_for(creating_rows, errno)};
  if (calls.close(fd) != 0) return {false, error_for({}, errno)};
  return {};
}

moved read_at(const file_system_calls& calls, handle file, std::uint8_t* bytes, std::size_t count,
              std::int64_t offset) noexcept {
  const ssize_t got = calls.pread(static_cast<int>(file), bytes, count, static_cast<off_t>(offset));
  if (got < 0) return failed(positioning_rows, errno);
  return {got};
}

moved write_at(const file_system_calls& calls, handle file, const std::uint8_t* bytes, std::size_t count,
               std::int64_t offset) noexcept {
  const ssize_t put = calls.pwrite(static_cast<int>(file), bytes, count, static_cast<off_t>(offset));
  if (put < 0) return failed(positioning_rows, errno);
  return {put};
}

moved file_length(const file_system_calls& calls, handle file) noexcept {
  struct stat status {};
  if (calls.fstat(static_cast<int>(file), &status) != 0) return {-1, error_for(positioning_rows, errno)};
  return {status.st_size};
}

void set_file_length(const file_system_calls& calls, handle file, std::int64_t length) noexcept {
  calls.ftruncate(static_cast<int>(file), static_cast<off_t>(length));
}

// Held until the file is closed: closing any descriptor of the file would
// release it, and the sector file keeps only the one. F_SETLK does not wait;
// a signal whose handler returns may still interrupt it, and it is tried
// again at once.
locked try_lock_byte(const file_system_calls& calls, handle file, std::int64_t offset) noexcept {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  while (calls.fcntl(static_cast<int>(file), F_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (is_one_of(lock_conflicts, errno)) return {false, true};
    if (is_one_of(lock_refusals, errno)) return {};
    return {false, false, error_for(locking_rows, errno)};
  }
  return {true};
}

void pause_for(const file_system_calls& calls, int milliseconds) noexcept {
  sleep_whole(calls.nanosleep, milliseconds);
}

// The close releases the lock with the descriptor.
error close_file(const file_system_calls& calls, handle file, std::int64_t) noexcept {
  if (calls.close(static_cast<int>(file)) != 0) return failed({}, errno).failure;
  return no_error;
}

}  // namespace data_file
}  // namespace kestrovan
