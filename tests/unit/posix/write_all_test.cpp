#include "platform/posix/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "errors/fatal_report.hpp"

namespace kestrovan {
namespace {

std::string contents(int fd) {
  std::string got(200, '\0');
  const ssize_t count = pread(fd, got.data(), got.size(), 0);
  got.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return got;
}

TEST(FatalReport, IsWrittenWholeAndAFailedWriteIsIgnored) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const auto report = fatal_report(error_number::overflow, {0x1A5C, 0x0063});
  write_all(ends[1], report.view());
  close(ends[1]);
  std::string got(200, '\0');
  got.resize(static_cast<std::size_t>(read(ends[0], got.data(), got.size())));
  EXPECT_EQ(got, "\r\nOverflow in module KESTROV  at address 1A5C:0063\r\n");
  close(ends[0]);

  // A file that takes 16 bytes and refuses the rest (a file size limit, as
  // the program meets it with SIGXFSZ ignored): the write stops at the
  // refusal, and what was taken before it is kept, nothing more.
  const int file = memfd_create("report", MFD_CLOEXEC);
  ASSERT_GE(file, 0);
  rlimit found{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &found), 0);
  const rlimit limited{16, found.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  write_all(file, report.view());
  setrlimit(RLIMIT_FSIZE, &found);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(contents(file), report.view().substr(0, 16));
  close(file);
}

}  // namespace
}  // namespace kestrovan
