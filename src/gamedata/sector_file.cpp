#include "gamedata/sector_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors/fatal_error.hpp"

namespace kestrovan {
namespace {

int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const file_system_calls& system_file_calls() noexcept {
  static const file_system_calls calls{system_open, ::pread, ::pwrite, ::close, ::fstat, ::ftruncate};
  return calls;
}

sector_file::~sector_file() {
  if (fd_ >= 0) calls_.close(fd_);
}

// Placeholder: the plain paths only.
void sector_file::open(const std::source_location& where) {
  fd_ = calls_.open("twdata.dat", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) raise_fatal_error(error_number::path_file_access_error, where);
}

void sector_file::read_record(std::int32_t sector_number, sector_record& record,
                              const std::source_location& where) {
  const ssize_t got = calls_.pread(fd_, record.bytes.data(), record.bytes.size(), record_offset(sector_number));
  if (got < 0) raise_fatal_error(error_number::path_file_access_error, where);
  std::memset(record.bytes.data() + got, 0, record.bytes.size() - static_cast<std::size_t>(got));
}

void sector_file::write_record(std::int32_t sector_number, const sector_record& record,
                               const std::source_location& where) {
  const ssize_t put = calls_.pwrite(fd_, record.bytes.data(), record.bytes.size(), record_offset(sector_number));
  if (put != static_cast<ssize_t>(record.bytes.size())) raise_fatal_error(error_number::disk_full, where);
}

void sector_file::close(const std::source_location&) {
  if (fd_ < 0) return;
  calls_.close(fd_);
  fd_ = -1;
}

}  // namespace kestrovan
