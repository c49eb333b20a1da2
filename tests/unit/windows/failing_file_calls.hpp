#pragma once

// A file_system_calls that records every call and fails a chosen one with a
// chosen code of GetLastError, as posix/failing_file_calls.hpp does with
// errno values, under the same names. The calls that do not fail are the
// real ones. Reset the plan at the start of every test.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault_plan.hpp"
#include "platform/windows/file_system_calls.hpp"

namespace kestrovan::test_support {

// open also creates (CreateFileW); read, write: ReadFile, WriteFile; length:
// GetFileSizeEx; seek and truncate: SetFilePointerEx and SetEndOfFile; lock,
// unlock: LockFileEx, UnlockFileEx; attributes: GetFileAttributesW; pause:
// Sleep, which does not sleep here.
enum class call_kind { any, open, read, write, close, length, seek, truncate, lock, unlock, attributes, pause };

struct recorded_call {
  call_kind kind;
  std::string path;                         // open and attributes only
  DWORD rights = 0;                         // open only: the access asked for
  DWORD share = 0;                          // open only
  DWORD disposition = 0;                    // open only
  std::optional<data_file::access> access;  // open only
  bool creates = false;                     // open only
  std::int64_t offset = -1;                 // read, write, lock and unlock only
  int milliseconds = -1;                    // pause only
};

// Fails the nth call of the kind (counted from 1 over all calls for `any`).
// A failing write may first store some bytes of its request for real: with
// error 0 it then returns that count (a short write), otherwise it fails.
struct injected_failure {
  call_kind kind = call_kind::any;
  int nth = 0;
  int error = 0;  // a code of GetLastError
  int stored_bytes = -1;
};

// The failures that the tests of every platform inject, as GetLastError's
// codes.
namespace system_error {
inline constexpr int access_refused = ERROR_ACCESS_DENIED;
inline constexpr int sharing_violation = ERROR_SHARING_VIOLATION;
inline constexpr int device_error = ERROR_IO_DEVICE;
inline constexpr int no_room = ERROR_DISK_FULL;
inline constexpr int no_memory = ERROR_NOT_ENOUGH_MEMORY;
inline constexpr int too_many_open_files = ERROR_TOO_MANY_OPEN_FILES;
inline constexpr int lock_held = ERROR_LOCK_VIOLATION;  // by another handle
inline constexpr int no_such_file = ERROR_FILE_NOT_FOUND;
}  // namespace system_error

// The failures that make the lookup of a first open miss the TWDATA.DAT that
// is there, up to the create: its one open, and the attributes (as Wine's
// lookup misses a link to nothing). The create is the open after them.
inline const std::vector<injected_failure> lookup_missing_the_file{{call_kind::open, 1, ERROR_FILE_NOT_FOUND},
                                                                   {call_kind::attributes, 1, ERROR_FILE_NOT_FOUND}};
inline constexpr int opens_before_the_create = 1;

// The calls that close the file while the run lock is held.
inline const std::vector<call_kind> closing_locked_file{call_kind::unlock, call_kind::close};

// A call whose failure loses nothing, so that the sector file goes on
// unaffected: the unlock just before the close, which releases the lock too.
inline bool failure_is_harmless(call_kind kind) { return kind == call_kind::unlock; }

inline fault_plan<recorded_call, injected_failure> plan;

namespace detail {

inline std::string narrow(const wchar_t* name) {
  std::string text;
  for (; *name != L'\0'; ++name) text += static_cast<char>(*name);
  return text;
}

inline std::int64_t offset_of(const OVERLAPPED* at) {
  return at ? static_cast<std::int64_t>((std::uint64_t{at->OffsetHigh} << 32) | at->Offset) : -1;
}

inline const injected_failure* record(recorded_call call) { return plan.record(std::move(call)); }
inline const injected_failure* record(call_kind kind, std::int64_t offset = -1) {
  recorded_call call{};
  call.kind = kind;
  call.offset = offset;
  return record(std::move(call));
}

template <typename Result>
Result failing(const injected_failure& failure, Result result) {
  SetLastError(static_cast<DWORD>(failure.error));
  return result;
}

inline data_file::access access_of(DWORD rights) {
  if (rights == (GENERIC_READ | GENERIC_WRITE)) return data_file::access::read_write;
  return rights == GENERIC_WRITE ? data_file::access::write_only : data_file::access::read_only;
}

inline HANDLE WINAPI fake_create_file(const wchar_t* name, DWORD rights, DWORD share, SECURITY_ATTRIBUTES* security,
                                      DWORD disposition, DWORD attributes, HANDLE model) {
  const recorded_call call{call_kind::open, narrow(name),   rights, share, disposition, access_of(rights),
                           disposition == CREATE_NEW, -1};
  if (const auto* failure = record(call)) return failing(*failure, INVALID_HANDLE_VALUE);
  return CreateFileW(name, rights, share, security, disposition, attributes, model);
}
inline BOOL WINAPI fake_read_file(HANDLE file, void* buffer, DWORD count, DWORD* got, OVERLAPPED* at) {
  if (const auto* failure = record(call_kind::read, offset_of(at))) return failing(*failure, FALSE);
  return ReadFile(file, buffer, count, got, at);
}
inline BOOL WINAPI fake_write_file(HANDLE file, const void* buffer, DWORD count, DWORD* put, OVERLAPPED* at) {
  if (const auto* failure = record(call_kind::write, offset_of(at))) {
    if (failure->stored_bytes >= 0) {
      const BOOL stored = WriteFile(file, buffer, static_cast<DWORD>(failure->stored_bytes), put, at);
      if (failure->error == 0) return stored;
    }
    return failing(*failure, FALSE);
  }
  return WriteFile(file, buffer, count, put, at);
}
// The handle is gone even when the close reports a failure.
inline BOOL WINAPI fake_close_handle(HANDLE file) {
  const auto* failure = record(call_kind::close);
  const BOOL result = CloseHandle(file);
  if (failure) return failing(*failure, FALSE);
  return result;
}
inline BOOL WINAPI fake_get_file_size(HANDLE file, LARGE_INTEGER* size) {
  if (const auto* failure = record(call_kind::length)) return failing(*failure, FALSE);
  return GetFileSizeEx(file, size);
}
inline BOOL WINAPI fake_set_file_pointer(HANDLE file, LARGE_INTEGER to, LARGE_INTEGER* now, DWORD method) {
  if (const auto* failure = record(call_kind::seek, to.QuadPart)) return failing(*failure, FALSE);
  return SetFilePointerEx(file, to, now, method);
}
inline BOOL WINAPI fake_set_end_of_file(HANDLE file) {
  if (const auto* failure = record(call_kind::truncate)) return failing(*failure, FALSE);
  return SetEndOfFile(file);
}
inline BOOL WINAPI fake_lock_file(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, OVERLAPPED* at) {
  if (const auto* failure = record(call_kind::lock, offset_of(at))) return failing(*failure, FALSE);
  if (plan.before_lock) plan.before_lock();
  return LockFileEx(file, flags, reserved, low, high, at);
}
inline BOOL WINAPI fake_unlock_file(HANDLE file, DWORD reserved, DWORD low, DWORD high, OVERLAPPED* at) {
  if (const auto* failure = record(call_kind::unlock, offset_of(at))) return failing(*failure, FALSE);
  return UnlockFileEx(file, reserved, low, high, at);
}
inline DWORD WINAPI fake_get_file_attributes(const wchar_t* name) {
  recorded_call call{};
  call.kind = call_kind::attributes;
  call.path = narrow(name);
  if (const auto* failure = record(std::move(call))) return failing(*failure, INVALID_FILE_ATTRIBUTES);
  return GetFileAttributesW(name);
}
inline void WINAPI fake_sleep(DWORD milliseconds) {
  recorded_call call{};
  call.kind = call_kind::pause;
  call.milliseconds = static_cast<int>(milliseconds);
  record(std::move(call));
  if (plan.while_paused) plan.while_paused();
}

}  // namespace detail

inline const file_system_calls& failing_file_calls() {
  static const file_system_calls calls{
      detail::fake_create_file,      detail::fake_read_file,  detail::fake_write_file,  detail::fake_close_handle,
      detail::fake_get_file_size,    detail::fake_set_file_pointer, detail::fake_set_end_of_file,
      detail::fake_lock_file,        detail::fake_unlock_file, detail::fake_get_file_attributes,
      detail::fake_sleep,
  };
  return calls;
}

}  // namespace kestrovan::test_support
