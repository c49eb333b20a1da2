#include "platform/data_file.hpp"

#include <windows.h>

#include <algorithm>
#include <span>

#include "errors/error_number.hpp"
#include "platform/windows/file_system_calls.hpp"

namespace kestrovan {
namespace {

using n = error_number;

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers lack.
constexpr DWORD disk_quota_exceeded = 1295;

// How GetLastError's codes are sorted into error numbers. The low codes are
// those of DOS that the failure tables are written in: the rows of the kind
// of call first, then the conditions of the storage device, which are the
// same for every call; a code that no row names is error 75.
struct code_row {
  DWORD code;
  error_number number;
};

constexpr code_row device_rows[] = {
    {ERROR_WRITE_PROTECT, n::permission_denied},
    {ERROR_SHARING_VIOLATION, n::permission_denied},
    {ERROR_LOCK_VIOLATION, n::permission_denied},
    {ERROR_INVALID_DRIVE, n::device_unavailable},
    {ERROR_BAD_UNIT, n::device_unavailable},  // the addressed unit does not exist
    {ERROR_DEV_NOT_EXIST, n::device_unavailable},
    {ERROR_DEVICE_NOT_CONNECTED, n::device_unavailable},
    {ERROR_NOT_READY, n::disk_not_ready},
    {ERROR_NOT_DOS_DISK, n::disk_media_error},  // the type of the medium is not recognised
    {ERROR_WRITE_FAULT, n::device_fault},
    // Every other device failure.
    {ERROR_BAD_COMMAND, n::device_io_error},
    {ERROR_CRC, n::device_io_error},  // data error
    {ERROR_BAD_LENGTH, n::device_io_error},
    {ERROR_SEEK, n::device_io_error},
    {ERROR_SECTOR_NOT_FOUND, n::device_io_error},
    {ERROR_READ_FAULT, n::device_io_error},
    {ERROR_GEN_FAILURE, n::device_io_error},
    {ERROR_WRONG_DISK, n::device_io_error},
    {ERROR_IO_DEVICE, n::device_io_error},
    {ERROR_NOT_ENOUGH_MEMORY, n::out_of_memory},
    {ERROR_OUTOFMEMORY, n::out_of_memory},
    // No room: for a write, for a close that stores what the system had
    // deferred.
    {ERROR_DISK_FULL, n::disk_full},
    {ERROR_HANDLE_DISK_FULL, n::disk_full},
    {disk_quota_exceeded, n::disk_full},
};

// Opening an existing file and asking for the entry of its name. A missing
// file is the caller's to handle.
constexpr code_row opening_rows[] = {
    {ERROR_PATH_NOT_FOUND, n::path_not_found},
};

constexpr code_row creating_rows[] = {
    {ERROR_FILE_NOT_FOUND, n::file_not_found},
    {ERROR_PATH_NOT_FOUND, n::path_not_found},
    {ERROR_CANNOT_MAKE, n::too_many_files},  // the directory can take no further entry
    {ERROR_DISK_FULL, n::too_many_files},  // no room for the new entry
    {ERROR_HANDLE_DISK_FULL, n::too_many_files},
};

// Reading a record, or learning the file's length before a write; writing.
constexpr code_row positioning_rows[] = {
    {ERROR_NEGATIVE_SEEK, n::bad_record_number},  // a position that cannot be reached
    {ERROR_SEEK_ON_DEVICE, n::bad_record_number},
    {ERROR_INVALID_PARAMETER, n::bad_record_number},
};

// Taking the run lock. A file system that keeps no locks answers with one of
// the refusals, and the run goes on without the lock there. Another handle
// holding the byte makes the try fail with ERROR_LOCK_VIOLATION.
constexpr DWORD lock_refusals[] = {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION};

error_number error_for(std::span<const code_row> call_rows, DWORD code) noexcept {
  for (const auto rows : {call_rows, std::span<const code_row>(device_rows)}) {
    for (const auto& row : rows) {
      if (row.code == code) return row.number;
    }
  }
  return n::path_file_access_error;
}

constexpr DWORD access_rights[] = {GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE, GENERIC_READ};
static_assert(std::size(access_rights) == static_cast<std::size_t>(data_file::access::read_only) + 1);

// Others may read and write the file meanwhile: no share restriction.
constexpr DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The name as the wide characters that the system takes; the names the
// data file goes by are ASCII.
struct wide_name {
  explicit wide_name(const char* name) noexcept {
    std::size_t i = 0;
    for (; name[i] != '\0' && i + 1 < std::size(text); ++i) text[i] = static_cast<unsigned char>(name[i]);
    text[i] = L'\0';
  }
  wchar_t text[16];
};

HANDLE native(data_file::handle file) noexcept { return reinterpret_cast<HANDLE>(file); }

OVERLAPPED at_offset(std::int64_t offset) noexcept {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The failures apart from the calls, so that each call stays small enough to
// be inlined into the sector file: a search makes hundreds of them.
[[gnu::cold]] data_file::opened failed_open(DWORD failure) noexcept {
  return {data_file::no_handle, error_for(opening_rows, failure), failure == ERROR_FILE_NOT_FOUND,
          failure == ERROR_ACCESS_DENIED};
}

[[gnu::cold]] data_file::moved failed(std::span<const code_row> call_rows, DWORD failure) noexcept {
  return {-1, error_for(call_rows, failure)};
}

}  // namespace

const file_system_calls& system_file_calls() noexcept {
  static constexpr file_system_calls calls{
      CreateFileW,  ReadFile,         WriteFile,  CloseHandle,  GetFileSizeEx,
      SetFilePointerEx, SetEndOfFile, LockFileEx, UnlockFileEx, GetFileAttributesW,
      Sleep,
  };
  return calls;
}

namespace data_file {

opened open_file(const file_system_calls& calls, const char* name, access how) noexcept {
  const HANDLE file = calls.create_file(wide_name(name).text, access_rights[static_cast<std::size_t>(how)], shared,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return {reinterpret_cast<handle>(file)};
  return failed_open(GetLastError());
}

// Opening one spelling finds the file under any other.
bool names_ignore_case() noexcept { return true; }

// The attributes of a link are its own: it need not lead anywhere.
listed find_entry(const file_system_calls& calls, const char* name) noexcept {
  if (calls.get_file_attributes(wide_name(name).text) != INVALID_FILE_ATTRIBUTES) return {true};
  const DWORD failure = GetLastError();
  if (failure == ERROR_FILE_NOT_FOUND) return {};
  return {false, error_for(opening_rows, failure)};
}

// The name opened already: an entry under it that still cannot be opened is
// a link to nothing.
listed find_spelling(const file_system_calls& calls, file_name& found) noexcept {
  const listed entry = find_entry(calls, exact_name);
  if (entry.found) std::copy(std::begin(exact_name), std::end(exact_name), found.begin());
  return entry;
}

created create_file(const file_system_calls& calls, const char* name) noexcept {
  const HANDLE file =
      calls.create_file(wide_name(name).text, GENERIC_WRITE, shared, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    return failure == ERROR_FILE_EXISTS ? created{true} : created{false, error_for(creating_rows, failure)};
  }
  if (!calls.close_handle(file)) return {false, error_for({}, GetLastError())};
  return {};
}

moved read_at(const file_system_calls& calls, handle file, std::uint8_t* bytes, std::size_t count,
              std::int64_t offset) noexcept {
  OVERLAPPED at = at_offset(offset);
  DWORD got = 0;
  if (calls.read_file(native(file), bytes, static_cast<DWORD>(count), &got, &at)) return {got};
  const DWORD failure = GetLastError();
  if (failure == ERROR_HANDLE_EOF) return {0};  // at or past the end
  return failed(positioning_rows, failure);
}

moved write_at(const file_system_calls& calls, handle file, const std::uint8_t* bytes, std::size_t count,
               std::int64_t offset) noexcept {
  OVERLAPPED at = at_offset(offset);
  DWORD put = 0;
  if (calls.write_file(native(file), bytes, static_cast<DWORD>(count), &put, &at)) return {put};
  return failed(positioning_rows, GetLastError());
}

moved file_length(const file_system_calls& calls, handle file) noexcept {
  LARGE_INTEGER size{};
  if (calls.get_file_size(native(file), &size)) return {size.QuadPart};
  return failed(positioning_rows, GetLastError());
}

void set_file_length(const file_system_calls& calls, handle file, std::int64_t length) noexcept {
  LARGE_INTEGER end{};
  end.QuadPart = length;
  if (calls.set_file_pointer(native(file), end, nullptr, FILE_BEGIN)) calls.set_end_of_file(native(file));
}

locked try_lock_byte(const file_system_calls& calls, handle file, std::int64_t offset) noexcept {
  OVERLAPPED at = at_offset(offset);
  if (calls.lock_file(native(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {true};
  const DWORD failure = GetLastError();
  if (failure == ERROR_LOCK_VIOLATION) return {false, true};
  if (std::find(std::begin(lock_refusals), std::end(lock_refusals), failure) != std::end(lock_refusals)) return {};
  return {false, false, error_for({}, failure)};
}

void pause_for(const file_system_calls& calls, int milliseconds) noexcept {
  calls.sleep(static_cast<DWORD>(milliseconds));
}

// The system would release the lock with the handle too, but only in its own
// time: the lock goes first, so that a run waiting for it goes on at once.
error close_file(const file_system_calls& calls, handle file, std::int64_t locked_byte) noexcept {
  if (locked_byte >= 0) {
    OVERLAPPED at = at_offset(locked_byte);
    calls.unlock_file(native(file), 0, 1, 0, &at);
  }
  if (!calls.close_handle(native(file))) return failed({}, GetLastError()).failure;
  return no_error;
}

}  // namespace data_file
}  // namespace kestrovan
