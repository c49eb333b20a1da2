#include "platform/posix/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "errors/fatal_report.hpp"

namespace kestrovan {
namespace {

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
  // Every write to /dev/full fails: the report gives up at once.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  write_all(full, report.view());
  close(full);
}

}  // namespace
}  // namespace kestrovan
