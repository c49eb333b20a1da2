#include "platform/posix/terminal_device.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <utility>
#include <vector>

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

// What arrives on fd until `end` has come, or until nothing has come for
// `limit`; at most 2 s in all.
std::string arriving(int fd, std::chrono::milliseconds limit, std::string_view end = {}) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline && (end.empty() || !seen.ends_with(end))) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(limit.count())) <= 0) break;
    char bytes[64];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) break;
    seen.append(bytes, static_cast<std::size_t>(got));
  }
  return seen;
}

// A pseudo-terminal in the cursor query's modes, with output processing off.
struct query_terminal {
  query_terminal() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    modes = cursor_query_modes(modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  }
  ~query_terminal() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
};

// Keys every 50 ms for two seconds, one letter each (typed until a little
// after the query has ended).
std::vector<std::pair<int, std::string>> keys_every_50_ms() {
  std::vector<std::pair<int, std::string>> keys;
  for (int at = 0; at < 2000; at += 50) keys.emplace_back(at, std::string(1, static_cast<char>('a' + at / 50 % 26)));
  return keys;
}

// The query on a pseudo-terminal whose other side plays the terminal: it may
// have keys typed before the question, and after the question it writes
// what it was given, each piece so many milliseconds after the question (an
// answer, keys, both). Keys typed ahead are left unread, and so is what
// follows the answer; the whole exchange has one deadline, which keys typed
// meanwhile do not put off, and it ends soon after the cursor report even
// when the answer's end does not come. What comes later is left unread.
TEST(CursorQuery, AsksOnlyWithoutTypeAheadAndReadsNoFurtherThanTheAnswerWithinItsDeadline) {
  using namespace std::chrono_literals;
  using pieces = std::vector<std::pair<int, std::string>>;
  auto with_late_answer = keys_every_50_ms();
  with_late_answer.emplace(with_late_answer.begin() + 16, 800, "\033[3;4R\033[?1;2c");
  auto position_only = keys_every_50_ms();
  position_only.front().second.insert(0, "\033[12;5R");
  const struct {
    const char* name;
    std::string typed_ahead;
    pieces after_question;
    std::optional<cursor_position> found;
    bool asked;
    // For whoever reads next: all of it, or (when `some_left`) the end of
    // what came after the question, at least this much, and not all of it.
    std::string left;
    bool some_left = false;
  } cases[] = {
      {"a terminal that says nothing", "", {}, std::nullopt, true, ""},
      {"only the answer", "", {{0, "\033[12;5R\033[?62;22c"}}, cursor_position{12, 5}, true, ""},
      {"the answer and keys typed after it", "", {{0, "\033[3;40R\033[?1;2cls -l"}}, cursor_position{3, 40}, true,
       "ls -l"},
      {"keys typed ahead", "echo AHEAD", {{0, "\033[12;5R\033[?62;22c"}}, std::nullopt, false, "echo AHEAD"},
      {"one key typed ahead", "x", {{0, "\033[12;5R\033[?62;22c"}}, std::nullopt, false, "x"},
      // A held key or a paste while the question is out: the answer's room
      // is read, no more.
      {"300 bytes and no answer", "", {{0, std::string(300, 'k')}}, std::nullopt, true, std::string(44, 'k')},
      {"no answer, keys every 50 ms", "", keys_every_50_ms(), std::nullopt, true, "", true},
      {"the cursor report without the end, keys every 50 ms", "", position_only, cursor_position{12, 5}, true, "",
       true},
      {"an answer after the deadline, keys every 50 ms", "", with_late_answer, std::nullopt, true, "\033[3;4R\033[?1;2c",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    query_terminal pty;
    const auto typed = static_cast<ssize_t>(c.typed_ahead.size());
    ASSERT_EQ(write(pty.master, c.typed_ahead.data(), c.typed_ahead.size()), typed);
    if (typed > 0) {
      pollfd arrived{pty.slave, POLLIN, 0};  // the terminal passes keys on in its own time
      ASSERT_EQ(poll(&arrived, 1, 2000), 1);
    }
    std::string question;
    std::string written;
    std::atomic<bool> ended{false};
    std::thread terminal([&] {
      // Not asked: the question would have come at once.
      question = arriving(pty.master, c.asked ? 1000ms : 200ms, "\033[c");
      if (question.empty()) return;
      const auto asked_at = std::chrono::steady_clock::now();
      for (const auto& [at, bytes] : c.after_question) {
        if (ended && at > 900) break;
        std::this_thread::sleep_until(asked_at + std::chrono::milliseconds(at));
        if (write(pty.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) written += bytes;
      }
    });
    const auto asked_at = std::chrono::steady_clock::now();
    const cursor_query found = query_cursor_position(pty.slave, pty.slave);
    const auto waited = std::chrono::steady_clock::now() - asked_at;
    ended = true;
    terminal.join();
    EXPECT_EQ(found.position, c.found);
    EXPECT_EQ(found.typed_ahead, !c.asked);
    EXPECT_EQ(question, c.asked ? "\033[6n\033[c" : "");
    if (!c.asked) {
      EXPECT_EQ(written, "");
    }
    const std::string left = arriving(pty.slave, 100ms);
    if (c.some_left) {
      // Left while the keys still came: the deadline did not wait for them.
      EXPECT_LT(left.size(), written.size()) << "the query read nothing";
      EXPECT_TRUE(written.ends_with(left)) << left;
      EXPECT_FALSE(left.empty()) << "the query read on while keys came";
      EXPECT_NE(left.find(c.left), std::string::npos) << left;
    } else {
      EXPECT_EQ(left, c.left);
    }
    EXPECT_LT(waited, 3s);
  }
}

// A size that the terminal reports is taken when it has a text window: two
// rows or more.
TEST(TerminalSize, TakesTheReportedSizeOfTwoRowsOrMore) {
  const struct {
    unsigned short columns, rows;
    int width, height;
  } cases[] = {{80, 25, 80, 25}, {132, 50, 132, 50}, {40, 2, 40, 2}, {80, 1, 30, 7}, {0, 25, 30, 7}, {80, 0, 30, 7}};
  for (const auto& c : cases) {
    query_terminal pty;
    winsize size{};
    size.ws_col = c.columns;
    size.ws_row = c.rows;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    const terminal_size found = find_terminal_size(pty.slave, {30, 7});
    EXPECT_EQ(found.width, c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(found.height, c.height) << c.columns << "x" << c.rows;
  }
}

}  // namespace
}  // namespace kestrovan
