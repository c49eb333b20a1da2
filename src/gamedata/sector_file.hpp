#pragma once

#include <sys/types.h>

#include <cstdint>
#include <source_location>

#include "gamedata/sector_record.hpp"

struct stat;

namespace kestrovan {

// Byte offset of sector s's record, counted from 0: 126 × s + 19026.
constexpr std::int64_t record_offset(std::int32_t sector_number) noexcept {
  return std::int64_t{126} * sector_number + 19026;
}

// The system calls the sector file makes. Tests swap them to fail a chosen call.
struct file_system_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*ftruncate)(int fd, off_t length);
};

const file_system_calls& system_file_calls() noexcept;

// twdata.dat in the current directory. Every failure is a fatal error raised
// at the location that the caller passes (its own call site by default).
class sector_file {
 public:
  explicit sector_file(const file_system_calls& calls = system_file_calls()) noexcept : calls_(calls) {}
  ~sector_file();
  sector_file(const sector_file&) = delete;
  sector_file& operator=(const sector_file&) = delete;

  // Opens the file for reading and writing (falling back to writing only,
  // then reading only, when access is refused); creates it when missing.
  void open(const std::source_location& where = std::source_location::current());

  // The record of the sector; bytes beyond the end of the file read as zero.
  void read_record(std::int32_t sector_number, sector_record& record,
                   const std::source_location& where = std::source_location::current());

  // Writes the whole record in one request. A write that fails or stores
  // fewer bytes leaves the file as it was before, then is reported.
  void write_record(std::int32_t sector_number, const sector_record& record,
                    const std::source_location& where = std::source_location::current());

  // Releases the file; nothing happens when it is not open.
  void close(const std::source_location& where = std::source_location::current());

  bool is_open() const noexcept { return fd_ >= 0; }

 private:
  const file_system_calls& calls_;
  int fd_ = -1;
};

}  // namespace kestrovan
