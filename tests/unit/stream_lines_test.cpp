#include "console/stream_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrovan {
namespace {

// Each operation's bytes come apart, for one write each.
TEST(StreamLines, PlainTextWithTheFitTestAndNoDeferredWrap) {
  stream_lines lines(10);
  std::string out;
  const auto show = [&](std::string_view text, bool line_end) { out += lines.bytes_of(text, line_end); };
  show("abcdefgh", false);
  show("ijk", false);               // room 2: a new line first
  show("lmnopqr", false);           // room 7: fills the line, on the same line
  show("", true);                   // column 11: only the line end
  show("0123456789abcdef", false);  // longer than W at column 1: one run
  show("x", true);
  EXPECT_EQ(out, "abcdefgh\r\nijklmnopqr\r\n0123456789abcdef\r\nx\r\n");
}

}  // namespace
}  // namespace kestrovan
