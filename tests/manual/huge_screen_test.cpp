#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/screen.hpp"

namespace kestrovan {
namespace {

// The most a terminal can report is 65535 by 65535. From 32770 rows of 65535
// columns on, a row's first cell lies past INT_MAX cells; the grid then takes
// over 4 GiB and filling it takes seconds, which would slow down the tests
// that run beside it: it is run by hand, as build/tests/kestrovan_manual_tests.
TEST(Screen, HugeTerminalReachesItsLastWindowRow) {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  long long kib = 0;
  while (meminfo >> name >> kib && name != "MemAvailable:") meminfo.ignore(64, '\n');
  if (name != "MemAvailable:" || kib < 6LL * 1024 * 1024) GTEST_SKIP() << "needs 6 GiB of free memory";
  screen s(65535, 32770, 32769, 65534);
  s.show_text("ab");  // exactly the room of the last window row
  EXPECT_EQ(s.at(32769, 65534).character, 'a');
  EXPECT_EQ(s.at(32769, 65535).character, 'b');
  EXPECT_EQ(s.at(1, 1).character, ' ');
  EXPECT_EQ(s.cursor_column(), 65536);
}

}  // namespace
}  // namespace kestrovan
