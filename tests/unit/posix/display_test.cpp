#include "platform/posix/display.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.hpp"
#include "forwarding_display.hpp"
#include "platform/posix/session.hpp"
#include "platform/session.hpp"
#include "test_site.hpp"
#include "written_bytes.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

// The terminal as the screen drives it, with a check of what the screen
// gives it: a piece of no cells moves nothing on, and a screen that shows one
// would show it for ever; the test ends at once instead.
class checked_terminal final : public test_support::forwarding_display {
 public:
  using forwarding_display::forwarding_display;

  void show_cells(int row, int column, std::string_view text, attribute colour) override {
    if (text.empty()) throw std::logic_error("a piece of no cells");
    forwarding_display::show_cells(row, column, text, colour);
  }
};

// A terminal writing into a pipe, and the screen that drives it.
class TerminalBytes : public ::testing::Test {
 protected:
  // What was written since the last call.
  std::string written() { return bytes_.taken(); }
  int out() const { return bytes_.fd(); }

 private:
  written_bytes bytes_;
};

TEST_F(TerminalBytes, StartHidesCursorAndSetsTextWindowKeepingTheCursor) {
  terminal t(out(), {80, 25}, {7, 3}, colour_depth::ansi);
  t.end_operation();
  EXPECT_EQ(written(), "\033[?25l\0337\033[1;24r\0338");
  t.hand_back();
  EXPECT_EQ(written(), "\0337\033[r\0338\033[0m\033[?25h");
  t.hand_back();
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalBytes, NormalRunLines) {
  terminal t(out(), {80, 25}, {7, 3}, colour_depth::ansi);
  screen s(80, 25, {7, 3}, t);
  s.clear_screen();  // goes out together with the start
  t.end_operation();
  EXPECT_EQ(written(), "\033[?25l\0337\033[1;24r\0338\033[0;37;40m\033[2J\033[H");
  s.set_colour(12, test_site);
  s.show_text("Tarnwick ");
  t.end_operation();
  EXPECT_EQ(written(), "\033[0;91;40mTarnwick ");
  s.set_colour(8, test_site);
  s.show_text("|");
  s.set_colour(13, test_site);
  s.show_text(" notice");
  s.line_end();
  t.end_operation();
  EXPECT_EQ(written(), "\033[0;90;40m|\033[0;95;40m notice\r\n");
  s.set_colour(3, test_site);
  s.line_end();  // an empty line: nothing to colour, no colour sent
  s.show_text("x");
  t.end_operation();
  EXPECT_EQ(written(), "\r\n\033[0;36;40mx");
}

// What the screen's operations send after the start (tested above), from
// where the cursor was found.
TEST_F(TerminalBytes, OperationsFromWhereTheCursorWasFound) {
  const struct {
    const char* name;
    terminal_size size;
    cursor_position start;
    void (*run)(screen&);
    std::string expected;
  } cases[] = {
      {"the refusal from the bottom row scrolls the window first", {80, 25}, {25, 1},
       [](screen& s) {
         s.set_colour(28, test_site);
         s.show_text("Invalid");
         s.line_end();
       },
       "\033[0;37;40m\033[24;1H\r\n"  // the window scrolled in light grey on black
       "\033[0;5;91;40mInvalid\r\n"},
      {"a start on the bottom row keeps the column", {80, 25}, {25, 9}, [](screen& s) { s.show_text("a"); },
       "\033[0;37;40m\033[24;1H\r\n\033[24;9Ha"},
      // After a full row a CR LF ends the terminal's pending wrap and scrolls.
      {"wrap and scroll at the window bottom", {4, 3}, {2, 3},
       [](screen& s) {
         s.show_text("ab");  // fills the row: the terminal defers its own wrap
         s.show_text("cdefgh");
       },
       "\033[0;37;40mab\r\ncdef\r\ngh"},
      // A scroll region must span two rows or more; a line feed on row 1 of a
      // two-row terminal would move to the bottom row.
      {"a two-row terminal scrolls its one-row window by erasing it", {10, 2}, {2, 3},
       [](screen& s) {
         s.set_colour(11, test_site);
         s.show_text("ab");
         s.line_end();
         s.show_text("cd");
       },
       "\033[0;37;40m\033[1;1H\r\033[2K\033[1;3H"  // the start on the bottom row
       "\033[0;96;40mab\r\033[2Kcd"},
      {"the cursor placed only where it is not already", {80, 25}, {1, 1},
       [](screen& s) {
         s.set_colour(10, test_site);
         s.show_text("x");
         s.show_text(std::string(80, 'y'));  // does not fit the room: a line end first
       },
       "\033[0;92;40mx\r\n" + std::string(80, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal t(out(), c.size, c.start, colour_depth::ansi);
    t.end_operation();
    written();  // the start
    checked_terminal checked(t);
    screen s(c.size.width, c.size.height, c.start, checked);
    c.run(s);
    t.end_operation();
    EXPECT_EQ(written(), c.expected);
  }
}

TEST_F(TerminalBytes, ColoursResetBehindItsBackAreSentAgain) {
  terminal t(out(), {80, 25}, {1, 1}, colour_depth::ansi);
  screen s(80, 25, {1, 1}, t);
  s.set_colour(11, test_site);
  s.show_text("a");
  t.end_operation();
  written();
  t.abandon_output();
  EXPECT_EQ(written(), "\033[0m");
  s.show_text("b");
  t.end_operation();
  EXPECT_EQ(written(), "\033[0;96;40mb");
  t.begin_operation();
  s.show_text("c");  // no stop since: the colour holds
  t.end_operation();
  EXPECT_EQ(written(), "c");
  {
    // A continue of the run after a stop, whose hand-back reset the colours:
    // the session's handler on a terminal.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const terminal_session session(slave);
    const int continues = continue_count();
    raise(SIGCONT);
    EXPECT_EQ(continue_count(), continues + 1);
    close(master);
    close(slave);
  }
  t.begin_operation();
  s.show_text("d");
  t.end_operation();
  EXPECT_EQ(written(), "\033[0;96;40md");
}

// The erasing sequences blank in the colours in use: the terminal's own after
// SGR 0. Away from the cursor they go there and back with the cursor saved,
// so that the cursor stays where the run left it, also while it waits in
// column W for its deferred wrap.
TEST_F(TerminalBytes, BlanksHandedBackAreErasedInTheTerminalsOwnColours) {
  const struct {
    const char* name;
    cursor_position start;
    void (*run)(screen&);
    const char* handed_back;
  } cases[] = {
      {"cleared, from the cursor", {7, 3},
       [](screen& s) {
         s.clear_screen();
         s.show_text("ab");
         s.line_end();
       },
       "\033[0m\033[J"},
      {"cleared, a deferred wrap", {7, 3},
       [](screen& s) {
         s.clear_screen();
         s.show_text(std::string(80, 'a'));
       },
       "\033[0m\0337\033[2;1H\033[J\0338"},
      {"the refusal from the bottom row", {25, 1},
       [](screen& s) {
         s.set_colour(28, test_site);
         s.show_text("Invalid");
         s.line_end();
       },
       "\033[0m\0337\033[23;8H\033[K\0338\033[K"},
      {"from the bottom row in column 9", {25, 9}, [](screen& s) { s.show_text("ab"); },
       "\033[0m\0337\033[24;1H\033[8X\0338\033[K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal t(out(), {80, 25}, c.start, colour_depth::ansi);
    checked_terminal checked(t);
    screen s(80, 25, c.start, checked);
    c.run(s);
    t.end_operation();
    written();
    s.hand_back_blanks();
    t.hand_back();
    EXPECT_EQ(written(), std::string(c.handed_back) + std::string(terminal::hand_back_sequence));
  }
}

// COLORTERM is trusted where the terminal can show 24-bit colour: not inside
// GNU screen, which passes it on from the terminal that started it, nor in
// the terminals known to show nothing of it; tmux takes it.
TEST(TerminalColours, DepthFromTheEnvironment) {
  const char* const names[] = {"NO_COLOR", "COLORTERM", "TERM", "TMUX", "STY", "MLTERM"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  const struct {
    std::vector<std::pair<const char*, const char*>> set;
    colour_depth depth;
  } cases[] = {
      {{{"TERM", "xterm-256color"}}, colour_depth::ansi},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, colour_depth::true_colour},
      {{{"TERM", "xterm-kitty"}, {"COLORTERM", "24bit"}}, colour_depth::true_colour},
      {{{"TERM", "xterm"}, {"COLORTERM", "gnome-terminal"}}, colour_depth::ansi},
      {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"STY", "1234.pts-0.host"}}, colour_depth::ansi},
      {{{"TERM", "screen.xterm-256color"}, {"COLORTERM", "truecolor"}}, colour_depth::ansi},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"STY", "1234.pts-0.host"}}, colour_depth::ansi},
      {{{"TERM", "screen-256color"}, {"COLORTERM", "truecolor"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       colour_depth::true_colour},
      {{{"TERM", "tmux-256color"}, {"COLORTERM", "truecolor"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       colour_depth::true_colour},
      {{{"TERM", "Eterm"}, {"COLORTERM", "truecolor"}}, colour_depth::ansi},
      {{{"TERM", "xterm"}, {"COLORTERM", "truecolor"}, {"MLTERM", "3.9.3"}}, colour_depth::ansi},
      {{{"TERM", "xterm"}, {"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}}, colour_depth::none},
      {{{"TERM", "screen"}, {"NO_COLOR", "1"}, {"STY", "1234.pts-0.host"}}, colour_depth::none},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : c.set) {
      setenv(name, value, 1);
      shown += std::string(name) + "=" + value + " ";
    }
    EXPECT_EQ(colour_depth_of_environment(), c.depth) << shown;
  }
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

TEST(TerminalColours, CgaNumbersToAnsiAndVgaColours) {
  const struct {
    attribute colour;
    const char* ansi;
    const char* true_colour;
  } cases[] = {
      {0x00, "\033[0;30;40m", "\033[0;38;2;0;0;0;48;2;0;0;0m"},
      {0x01, "\033[0;34;40m", "\033[0;38;2;0;0;170;48;2;0;0;0m"},
      {0x02, "\033[0;32;40m", "\033[0;38;2;0;170;0;48;2;0;0;0m"},
      {0x03, "\033[0;36;40m", "\033[0;38;2;0;170;170;48;2;0;0;0m"},
      {0x04, "\033[0;31;40m", "\033[0;38;2;170;0;0;48;2;0;0;0m"},
      {0x05, "\033[0;35;40m", "\033[0;38;2;170;0;170;48;2;0;0;0m"},
      {0x06, "\033[0;33;40m", "\033[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x07, "\033[0;37;40m", "\033[0;38;2;170;170;170;48;2;0;0;0m"},
      {0x08, "\033[0;90;40m", "\033[0;38;2;85;85;85;48;2;0;0;0m"},
      {0x09, "\033[0;94;40m", "\033[0;38;2;85;85;255;48;2;0;0;0m"},
      {0x0A, "\033[0;92;40m", "\033[0;38;2;85;255;85;48;2;0;0;0m"},
      {0x0B, "\033[0;96;40m", "\033[0;38;2;85;255;255;48;2;0;0;0m"},
      {0x0C, "\033[0;91;40m", "\033[0;38;2;255;85;85;48;2;0;0;0m"},
      {0x0D, "\033[0;95;40m", "\033[0;38;2;255;85;255;48;2;0;0;0m"},
      {0x0E, "\033[0;93;40m", "\033[0;38;2;255;255;85;48;2;0;0;0m"},
      {0x0F, "\033[0;97;40m", "\033[0;38;2;255;255;255;48;2;0;0;0m"},
      {0x8C, "\033[0;5;91;40m", "\033[0;5;38;2;255;85;85;48;2;0;0;0m"},
      {0x14, "\033[0;31;44m", "\033[0;38;2;170;0;0;48;2;0;0;170m"},
  };
  for (const auto& c : cases) {
    std::string ansi, exact;
    append_attribute(ansi, c.colour, colour_depth::ansi);
    append_attribute(exact, c.colour, colour_depth::true_colour);
    EXPECT_EQ(ansi, c.ansi) << int{c.colour};
    EXPECT_EQ(exact, c.true_colour) << int{c.colour};
  }
}

}  // namespace
}  // namespace kestrovan
