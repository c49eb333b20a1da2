#include "console/stream_console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kestrovan {
namespace {

// One end of a pipe to write into, and what arrived at the other.
class written_bytes {
 public:
  written_bytes() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~written_bytes() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string taken() {
    std::string bytes;
    char chunk[1024];
    ssize_t got;
    while ((got = ::read(fds_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(StreamConsole, PlainTextWithTheFitTestAndNoDeferredWrap) {
  written_bytes out;
  stream_console console(out.fd(), 10);
  console.set_colour(12);
  console.show_text("abcdefgh");
  console.show_text("ijk");              // room 2: a new line first
  console.show_line("");                 // column 4: only the line end
  console.show_text("0123456789abcdef");  // longer than W at column 1: one run
  console.show_line("x");
  EXPECT_EQ(out.taken(), "abcdefgh\r\nijk\r\n0123456789abcdef\r\nx\r\n");
}

TEST(StreamConsole, ClearingGoesToTheScreenInTheCurrentColourOnly) {
  written_bytes out, screen;
  stream_console console(out.fd(), 80, dup(screen.fd()));  // the console owns the screen descriptor
  console.show_text("ab");
  console.clear_screen();
  console.set_colour(11);
  console.clear_screen();
  console.show_line("c");  // the stream column is not reset by clearing
  EXPECT_EQ(screen.taken(), "\033[0;37;40m\033[2J\033[H\033[0m\033[0;96;40m\033[2J\033[H\033[0m");
  EXPECT_EQ(out.taken(), "abc\r\n");
}

}  // namespace
}  // namespace kestrovan
