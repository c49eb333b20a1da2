#include "platform/posix/terminal_device.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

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

// The query on a pseudo-terminal in the query's modes, whose other side
// plays the terminal: it may have keys typed before the question, and it
// answers the question, or not, with keys typed just after the answer in the
// same write. Keys typed ahead are left unread, and so is what follows the
// answer.
TEST(CursorQuery, AsksOnlyWithoutTypeAheadAndReadsNoFurtherThanTheAnswer) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::string typed_ahead;
    std::string answer;  // empty: the terminal says nothing
    std::optional<cursor_position> found;
    bool asked;
    std::string left;  // for whoever reads next
  } cases[] = {
      {"a terminal that says nothing", "", "", std::nullopt, true, ""},
      {"only the answer", "", "\033[12;5R\033[?62;22c", cursor_position{12, 5}, true, ""},
      {"the answer and keys typed after it", "", "\033[3;40R\033[?1;2cls -l", cursor_position{3, 40}, true, "ls -l"},
      {"keys typed ahead", "echo AHEAD", "\033[12;5R\033[?62;22c", std::nullopt, false, "echo AHEAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    modes = cursor_query_modes(modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    const auto typed = static_cast<ssize_t>(c.typed_ahead.size());
    ASSERT_EQ(write(master, c.typed_ahead.data(), c.typed_ahead.size()), typed);
    if (typed > 0) {
      pollfd arrived{slave, POLLIN, 0};  // the terminal passes keys on in its own time
      ASSERT_EQ(poll(&arrived, 1, 2000), 1);
    }
    std::string question;
    ssize_t answered = 0;
    std::thread terminal([&] {
      question = arriving(master, 1000ms, "\033[c");
      if (!question.empty()) answered = write(master, c.answer.data(), c.answer.size());
    });
    const auto asked_at = std::chrono::steady_clock::now();
    const std::optional<cursor_position> found = query_cursor_position(slave, slave);
    const auto waited = std::chrono::steady_clock::now() - asked_at;
    terminal.join();
    EXPECT_EQ(answered, c.asked ? static_cast<ssize_t>(c.answer.size()) : 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(question, c.asked ? "\033[6n\033[c" : "");
    EXPECT_EQ(arriving(slave, 100ms), c.left);
    EXPECT_LT(waited, 3s);
    close(master);
    close(slave);
  }
}

}  // namespace
}  // namespace kestrovan
