#pragma once

#include <cstdint>
#include <utility>

#include "errors/fatal_error.hpp"
#include "gamedata/sector_record.hpp"
#include "platform/data_file.hpp"

namespace kestrovan {

// Byte offset of sector s's record, counted from 0: 126 × s + 19026.
constexpr std::int64_t record_offset(std::int32_t sector_number) noexcept {
  return std::int64_t{126} * sector_number + 19026;
}

// The same place counted from 1. Positions are signed 32-bit values: a
// sector whose position lies outside 1..2^31-1 is "Bad record number".
constexpr std::int64_t record_position(std::int32_t sector_number) noexcept {
  return record_offset(sector_number) + 1;
}

// How long a run waits for the run lock, in milliseconds, before it gives up
// with "Permission denied": a run holds the lock for a few milliseconds, so
// only a run that is stopped, or another program holding a lock on the whole
// file, makes the wait that long. The wait is counted in pauses of known
// length, not read from a clock, and the pauses grow from the first to the
// longest.
inline constexpr int run_lock_wait_limit = 10'000;
inline constexpr int first_lock_pause = 1;
inline constexpr int longest_lock_pause = 100;

// twdata.dat in the current directory. Every failure is a fatal error raised
// at the call site that the caller passes.
class sector_file {
 public:
  explicit sector_file(const file_system_calls& calls = system_file_calls()) noexcept : calls_(calls) {}
  ~sector_file() { release(); }
  sector_file(const sector_file&) = delete;
  sector_file& operator=(const sector_file&) = delete;

  // Opens the file for reading and writing (falling back to writing only,
  // then reading only, when access is refused); creates it as TWDATA.DAT,
  // empty, when missing. Never truncates and reads nothing. The name is
  // matched without regard to case: "twdata.dat" first, then "TWDATA.DAT",
  // then the first other spelling in byte order. A name that is there but
  // leads nowhere (a link to a missing file) is "Path not found" when the
  // lookup reaches it before a file that opens, and nothing is created. The
  // name and the access found are kept, so every later open costs one system
  // call.
  void open(call_site where);

  // The record of the sector in one read; bytes beyond the end of the file
  // read as zero. Never changes the file.
  void read_record(std::int32_t sector_number, sector_record& record, call_site where);

  // Takes the file from other runs until the close (they wait here, as this
  // one waits while another run holds it, for run_lock_wait_limit at most,
  // then fails with "Permission denied"), then reads the record again as
  // read_record does: another run may have written it since it was last
  // read. No other reader or writer of the file is hindered. Where the file
  // system keeps no locks, and where the file is open for reading only (no
  // write can follow), it only reads. A lock that is free costs one call.
  void lock_and_read_record(std::int32_t sector_number, sector_record& record,
                            call_site where);

  // Writes the whole record in one request. A write that fails or stores
  // fewer bytes puts the record's old bytes and the file's old length back,
  // closes the file, then is reported ("Disk full" for a short write). The
  // old bytes are those of the last read of the record since the open; with
  // none, the write reads them first.
  void write_record(std::int32_t sector_number, const sector_record& record, call_site where);

  // Releases the file and the lock; nothing happens when it is not open. The
  // file is released even when the system reports the close as failed.
  // Defined here so that it joins the search loop: every try ends with it.
  void close(call_site where) {
    const data_file::error failure = release();
    if (failure != data_file::no_error) raise_fatal_error(failure, where);
  }

  // Releases the file as close does, raising nothing: for the way out after a
  // failure has already been reported. Returns the close's failure.
  data_file::error release() noexcept {
    if (!is_open()) return data_file::no_error;
    return data_file::close_file(calls_, std::exchange(file_, data_file::no_handle), locked_byte_);
  }

  // Neither a descriptor nor a handle of an open file is negative.
  bool is_open() const noexcept { return file_ >= 0; }

 private:
  using file_name = data_file::file_name;

  [[gnu::cold]] void look_up_and_open(call_site where);
  data_file::handle open_with_access_steps(const char* name, data_file::opened& last) noexcept;
  bool open_existing(const char* name, call_site where);
  void take_run_lock(call_site where);
  std::int64_t checked_offset(std::int32_t sector_number, call_site where) const;
  void require_open(call_site where) const;
  void learn_record_in_file(std::int32_t sector_number, std::int64_t offset, call_site where);
  void put_back_record_in_file(std::int64_t offset, std::int64_t put, std::int64_t old_length) noexcept;

  const file_system_calls& calls_;
  data_file::handle file_ = data_file::no_handle;
  std::int64_t locked_byte_ = -1;  // the run lock, while it is held

  // The name and the access that the first open of the run found.
  file_name name_{};
  data_file::access first_access_ = data_file::access::read_write;

  // The record as it last lay in the open file, for putting back after a
  // failed write: its sector, how many of its bytes were inside the file
  // (fewer than 126 when the file ended there) and those bytes.
  bool knows_record_in_file_ = false;
  std::int32_t sector_in_file_ = 0;
  std::size_t bytes_in_file_ = 0;
  sector_record record_in_file_;
};

}  // namespace kestrovan
