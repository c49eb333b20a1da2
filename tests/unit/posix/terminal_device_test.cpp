#include "platform/posix/terminal_device.hpp"

#include <gtest/gtest.h>

namespace kestrovan {
namespace {

TEST(CursorAnswer, TakesTheLastReportUpToTheEnd) {
  const struct {
    const char* answer;
    int row;  // 0: no position
    int column;
    bool complete;
  } cases[] = {
      {"\033[12;5R\033[?1;2c", 12, 5, true},
      {"x\033[3;4Rq\033[12;7R\033[?62;22c", 12, 7, true},  // keys typed in between
      {"\033[5;5R", 5, 5, false},                          // the end is still to come
      {"\033[?1;2c", 0, 0, true},                          // no cursor report at all
      {"\033[;5R\033[0;1R\033[4R\033[?6c", 0, 0, true},    // malformed reports
      {"\033[2;3R\033[?1;2c\033[9;9R", 2, 3, true},        // nothing after the end counts
      {"\033[2;", 0, 0, false},
      {"", 0, 0, false},
  };
  for (const auto& c : cases) {
    const cursor_answer read = read_cursor_answer(c.answer);
    EXPECT_EQ(read.complete, c.complete) << c.answer + 1;
    if (c.row == 0) {
      EXPECT_FALSE(read.position.has_value()) << c.answer + 1;
    } else {
      EXPECT_EQ(read.position, (cursor_position{c.row, c.column})) << c.answer + 1;
    }
  }
}

}  // namespace
}  // namespace kestrovan
