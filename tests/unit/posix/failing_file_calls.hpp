#pragma once

// A file_system_calls that records every call and fails a chosen one with a
// chosen errno, after the manner of SQLite's test_syscall. The calls that do
// not fail are the real ones. The plan is global, as the seam is a table of
// plain function pointers; reset it at the start of every test. The tests
// that run on every platform name the calls and their failures by what they
// are (open, read, ..., access_refused, ...); windows/failing_file_calls.hpp
// gives the same names.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault_plan.hpp"
#include "platform/posix/file_system_calls.hpp"

namespace kestrovan::test_support {

// open also creates; read, write: pread, pwrite; length: fstat; truncate:
// ftruncate; lock: fcntl; entry: lstat; pause: nanosleep, which does not
// sleep here.
enum class call_kind { any, open, read, write, close, length, truncate, lock, opendir, readdir, closedir, entry, pause };

struct recorded_call {
  call_kind kind;
  std::string path;                       // open and entry only
  int flags = 0;                          // open only
  std::optional<data_file::access> access;  // open only
  bool creates = false;                   // open only
  std::int64_t offset = -1;               // read and lock only: the first byte read, the byte locked
  int milliseconds = -1;                  // pause only
};

// Fails the nth call of the kind (counted from 1 over all calls for `any`).
// A failing write may first store some bytes of its request for real: with
// error 0 it then returns that count (a short write), otherwise -1.
struct injected_failure {
  call_kind kind = call_kind::any;
  int nth = 0;
  int error = 0;  // an errno value
  int stored_bytes = -1;
};

// The failures that the tests of every platform inject, as errno values.
namespace system_error {
inline constexpr int access_refused = EACCES;
inline constexpr int sharing_violation = EAGAIN;
inline constexpr int device_error = EIO;
inline constexpr int no_room = ENOSPC;
inline constexpr int no_memory = ENOMEM;
inline constexpr int too_many_open_files = EMFILE;
inline constexpr int lock_held = EAGAIN;  // by another process
inline constexpr int no_such_file = ENOENT;
}  // namespace system_error

// The failures that make the lookup of a first open miss the TWDATA.DAT that
// is there, up to the create: its open, and the listing, which ends at once.
// The create is the open after them.
inline const std::vector<injected_failure> lookup_missing_the_file{{call_kind::open, 2, ENOENT},
                                                                   {call_kind::readdir, 1, 0}};
inline constexpr int opens_before_the_create = 2;

// The calls that close the file while the run lock is held.
inline const std::vector<call_kind> closing_locked_file{call_kind::close};

// A call whose failure loses nothing, so that the sector file goes on
// unaffected: the end of a directory listing that was read whole.
inline bool failure_is_harmless(call_kind kind) { return kind == call_kind::closedir; }

inline fault_plan<recorded_call, injected_failure> plan;

namespace detail {

inline const injected_failure* record(recorded_call call) { return plan.record(std::move(call)); }
inline const injected_failure* record(call_kind kind) {
  recorded_call call{};
  call.kind = kind;
  return record(std::move(call));
}

inline data_file::access access_of(int flags) {
  switch (flags & O_ACCMODE) {
    case O_RDWR: return data_file::access::read_write;
    case O_WRONLY: return data_file::access::write_only;
    default: return data_file::access::read_only;
  }
}

inline int fake_open(const char* path, int flags, mode_t mode) {
  if (const auto* failure = record({call_kind::open, path, flags, access_of(flags), (flags & O_CREAT) != 0})) {
    return errno = failure->error, -1;
  }
  return ::open(path, flags, mode);
}
inline ssize_t fake_pread(int fd, void* buffer, std::size_t count, off_t offset) {
  recorded_call call{};
  call.kind = call_kind::read;
  call.offset = offset;
  if (const auto* failure = record(std::move(call))) return errno = failure->error, -1;
  return ::pread(fd, buffer, count, offset);
}
inline ssize_t fake_pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (const auto* failure = record(call_kind::write)) {
    if (failure->stored_bytes >= 0) {
      const ssize_t stored = ::pwrite(fd, buffer, static_cast<std::size_t>(failure->stored_bytes), offset);
      if (failure->error == 0) return stored;
    }
    return errno = failure->error, -1;
  }
  return ::pwrite(fd, buffer, count, offset);
}
// As on Linux, the descriptor is gone even when the close reports a failure.
inline int fake_close(int fd) {
  const auto* failure = record(call_kind::close);
  const int result = ::close(fd);
  if (failure) return errno = failure->error, -1;
  return result;
}
inline int fake_fstat(int fd, struct stat* status) {
  if (const auto* failure = record(call_kind::length)) return errno = failure->error, -1;
  return ::fstat(fd, status);
}
inline int fake_ftruncate(int fd, off_t length) {
  if (const auto* failure = record(call_kind::truncate)) return errno = failure->error, -1;
  return ::ftruncate(fd, length);
}
inline DIR* fake_opendir(const char* path) {
  if (const auto* failure = record(call_kind::opendir)) return errno = failure->error, nullptr;
  return ::opendir(path);
}
inline dirent* fake_readdir(DIR* directory) {
  if (const auto* failure = record(call_kind::readdir)) return errno = failure->error, nullptr;
  return ::readdir(directory);
}
inline int fake_closedir(DIR* directory) {
  const auto* failure = record(call_kind::closedir);
  const int result = ::closedir(directory);
  if (failure) return errno = failure->error, -1;
  return result;
}

inline int fake_fcntl(int fd, int command, struct flock* lock) {
  if (const auto* failure = record({call_kind::lock, "", 0, std::nullopt, false, lock->l_start})) {
    return errno = failure->error, -1;
  }
  if (plan.before_lock) plan.before_lock();
  return ::fcntl(fd, command, lock);
}
inline int fake_lstat(const char* path, struct stat* status) {
  recorded_call call{};
  call.kind = call_kind::entry;
  call.path = path;
  if (const auto* failure = record(std::move(call))) return errno = failure->error, -1;
  return ::lstat(path, status);
}
inline int fake_nanosleep(const timespec* length, timespec*) {
  recorded_call call{};
  call.kind = call_kind::pause;
  call.milliseconds = static_cast<int>(length->tv_sec * 1000 + length->tv_nsec / 1'000'000);
  if (const auto* failure = record(std::move(call))) return errno = failure->error, -1;
  if (plan.while_paused) plan.while_paused();
  return 0;
}

}  // namespace detail

inline const file_system_calls& failing_file_calls() {
  static const file_system_calls calls{detail::fake_open,      detail::fake_pread,   detail::fake_pwrite,
                                       detail::fake_close,     detail::fake_fstat,   detail::fake_ftruncate,
                                       detail::fake_opendir,   detail::fake_readdir, detail::fake_closedir,
                                       detail::fake_fcntl,     detail::fake_lstat,   detail::fake_nanosleep};
  return calls;
}

}  // namespace kestrovan::test_support
