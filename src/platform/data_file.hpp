#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "errors/error_number.hpp"

namespace kestrovan {

// The system's side of the data file: the calls that the sector file makes
// on it, with each failure already sorted into the error number that the
// failure is. The sector file keeps the logic that is the same everywhere
// (the access steps, the names it looks for, putting a failed write back, the
// lock and the read under it); posix/data_file.cpp and windows/data_file.cpp
// make the calls.

// The system calls themselves, one table per platform: tests put in one that
// fails a chosen call.
struct file_system_calls;
const file_system_calls& system_file_calls() noexcept;

namespace data_file {

// An open file: a descriptor, or a handle; neither is ever negative, and
// INVALID_HANDLE_VALUE is -1 too.
using handle = std::intptr_t;
inline constexpr handle no_handle = -1;

// The access steps of an open, in the order they are tried.
enum class access : std::uint8_t { read_write, write_only, read_only };

// "TWDATA.DAT" and every other spelling of the name are ten characters long.
using file_name = std::array<char, 11>;

inline constexpr char exact_name[] = "twdata.dat";
inline constexpr char created_name[] = "TWDATA.DAT";

// The error number of a failure; no_error, which no row has, for none.
using error = error_number;
inline constexpr error no_error{};

struct opened {
  handle file = no_handle;
  error failure = no_error;     // set when the file is not open
  bool missing = false;  // the failure is that there is no such file
  bool refused = false;  // the failure is a refusal of the access asked for
};

// Opens the existing file for the access, without a share restriction.
opened open_file(const file_system_calls& calls, const char* name, access how) noexcept;

// Whether the system matches names without regard to case, so that opening
// one spelling finds every other.
bool names_ignore_case() noexcept;

struct listed {
  bool found = false;
  error failure = no_error;
};

// The entry of the data file's name in the current directory that an open
// takes first, in any spelling: "twdata.dat", "TWDATA.DAT", then the others
// in byte order. It may be a link that leads nowhere.
listed find_spelling(const file_system_calls& calls, file_name& found) noexcept;

// Whether the current directory holds an entry under exactly the name, of
// any kind: a link that leads nowhere is one.
listed find_entry(const file_system_calls& calls, const char* name) noexcept;

struct created {
  bool existed = false;  // the name was there already, and was left as it is
  error failure = no_error;
};

// Creates the file empty, with ordinary attributes, and closes it at once. A
// file that is there already under the name is left as it is, and is no
// failure.
created create_file(const file_system_calls& calls, const char* name) noexcept;

struct moved {
  std::int64_t count = 0;  // bytes moved (or the file's length); -1 when failed
  error failure = no_error;
};

// One request at the byte offset. A read at or past the end of the file
// moves 0 bytes.
moved read_at(const file_system_calls& calls, handle file, std::uint8_t* bytes, std::size_t count,
              std::int64_t offset) noexcept;
moved write_at(const file_system_calls& calls, handle file, const std::uint8_t* bytes, std::size_t count,
               std::int64_t offset) noexcept;
moved file_length(const file_system_calls& calls, handle file) noexcept;

// Makes the file `length` bytes long; a failure goes unreported (it is the
// last step of putting a failed write back).
void set_file_length(const file_system_calls& calls, handle file, std::int64_t length) noexcept;

struct locked {
  bool held = false;  // false without a failure: busy, or the file system keeps no locks
  bool busy = false;  // another run, or another program, holds the byte now
  error failure = no_error;
};

// Takes the byte at the offset for this run alone, unless another holds it:
// one try, which does not wait. The byte is held until the file is closed.
locked try_lock_byte(const file_system_calls& calls, handle file, std::int64_t offset) noexcept;

// Sleeps for the milliseconds: the pause between two tries of the lock. A
// signal whose handler returns does not cut it short.
void pause_for(const file_system_calls& calls, int milliseconds) noexcept;

// Releases the file, and the byte that try_lock_byte took (-1 for none). The
// file is released even when the close fails.
error close_file(const file_system_calls& calls, handle file, std::int64_t locked_byte) noexcept;

}  // namespace data_file
}  // namespace kestrovan
