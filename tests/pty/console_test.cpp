// The program in a pseudo-terminal driven by a real terminal emulator: the
// cells it leaves, their colours and blink, and the terminal as handed back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.hpp"
#include "platform/posix/display.hpp"
#include "test_site.hpp"
#include "transcripts.hpp"
#include "vterm_session.hpp"

namespace kestrovan::pty {
namespace {

using test_support::shown_text;
using test_support::test_site;

// What the runs at 12:00:00.00 show (sector 551 and 233 fighters on a
// missing file): that of "X:1 M:500", and the refusal of "X:1".
const std::vector<shown_text>& noon_run() { return test_support::transcript("noon").shown; }
const std::vector<shown_text>& refusal() { return test_support::transcript("refusal").shown; }

// The terminal's palette index of a CGA colour number (0-15).
int ansi_index(int cga) {
  static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (cga & 8) + order[cga & 7];
}

std::vector<std::string> environment_with(std::vector<std::string> extra) {
  std::vector<std::string> settings = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC",
                                       // 12:00:00.00: sector 551 and 233 fighters on a missing file.
                                       "FAKETIME=2026-12-20 12:00:00.005",
                                       // The time of day stands still, the deadlines run.
                                       "FAKETIME_DONT_FAKE_MONOTONIC=1", "LD_PRELOAD=" KESTROVAN_CLOCK_LIBRARY};
  for (const auto& setting : extra) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(settings, [&](const std::string& s) { return s.starts_with(name); });
    settings.push_back(setting);
  }
  return settings;
}

// For runs that a signal ends: the real clock. The clock library leaves its
// shared memory files behind when its program is killed, and a later program
// that gets the same process number then fails to start.
const std::vector<std::string> real_clock = {"LD_PRELOAD=", "FAKETIME="};

run_options kestrovan_with(std::vector<std::string> arguments, const scratch_directory& game,
                           std::vector<std::string> extra_environment = {}) {
  run_options options;
  options.arguments = {KESTROVAN_PROGRAM};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = environment_with(std::move(extra_environment));
  options.directory = game.path();
  return options;
}

// The row holds the texts from column 1 on, each in its CGA colour number
// (16-31 blinking), then blanks in `blank` (a CGA colour, or -1 for cells in
// the terminal's own colours: never touched by the program, or handed back to
// those colours at its end).
void expect_row(const vterm_session& terminal, int row, const std::vector<shown_text>& pieces, int blank) {
  int column = 1;
  for (const auto& p : pieces) {
    for (const char character : p.text) {
      const screen_cell c = terminal.cell(row, column);
      EXPECT_EQ(c.character, static_cast<char32_t>(character)) << "row " << row << " column " << column;
      EXPECT_EQ(c.foreground, ansi_index(p.colour % 16)) << "row " << row << " column " << column;
      EXPECT_EQ(c.background, 0) << "row " << row << " column " << column;
      EXPECT_EQ(c.blink, p.colour >= 16) << "row " << row << " column " << column;
      EXPECT_FALSE(c.bold) << "row " << row << " column " << column;
      ++column;
    }
  }
  for (; column <= terminal.width(); ++column) {
    const screen_cell c = terminal.cell(row, column);
    EXPECT_EQ(c.character, U' ') << "row " << row << " column " << column;
    EXPECT_EQ(c.background, blank < 0 ? -1 : 0) << "row " << row << " column " << column;
    EXPECT_EQ(c.foreground, blank < 0 ? -1 : ansi_index(blank)) << "row " << row << " column " << column;
  }
}

// The terminal as the user gets it back: cursor visible at (row, column),
// the whole screen as scroll region, default colours, echo and line editing.
void expect_handed_back(vterm_session& terminal, int row, int column) {
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), row);
  EXPECT_EQ(terminal.cursor_column(), column);
  const termios modes = terminal.terminal_modes();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  // The shell's prompt at the cursor, and the rest of its row, are in the
  // terminal's own colours: no band of the run's black around it.
  terminal.feed("$ ");
  for (int c = column; c <= terminal.width(); ++c) {
    EXPECT_EQ(terminal.cell(row, c).foreground, -1) << "after the run, column " << c;
    EXPECT_EQ(terminal.cell(row, c).background, -1) << "after the run, column " << c;
  }
  // What comes next is in default colours, and a line feed on the row above
  // the bottom one moves down instead of scrolling a region.
  terminal.feed("\033[" + std::to_string(terminal.height() - 1) + ";1Hz\r\n");
  const screen_cell z = terminal.cell(terminal.height() - 1, 1);
  EXPECT_EQ(z.foreground, -1);
  EXPECT_EQ(z.background, -1);
  EXPECT_FALSE(z.blink);
  EXPECT_EQ(terminal.cursor_row(), terminal.height());
  EXPECT_EQ(terminal.row_text(terminal.height() - 1)[0], 'z');
}

std::string padded(const std::string& text, int width) {
  std::string line = text.substr(0, static_cast<std::size_t>(width));
  line.append(static_cast<std::size_t>(width) - line.size(), ' ');
  return line;
}

// Lines of text that fill the screen before a run, ending with the cursor
// at (row, 1): "line 1" up to "line row-2", then the command of the run.
std::string screen_before(int row, const std::string& command) {
  std::string bytes;
  for (int line = 1; line <= row - 2; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  return bytes + "$ " + command + "\r\n";
}

// A game directory whose data file is a directory: "Path/File access error".
void make_data_file_unopenable(const scratch_directory& game) {
  ASSERT_EQ(mkdir((game.path() + "/twdata.dat").c_str(), 0755), 0);
}

bool shows(const vterm_session& terminal, std::string_view text) {
  return terminal.output().find(text) != std::string::npos;
}

// The key wait discards keys typed during its pause: type one every little
// while until the program has ended.
void answer_the_key_wait(vterm_session& terminal) {
  for (int key = 0; key < 30 && terminal.pid() > 0; ++key) {
    terminal.type("k");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    terminal.pump_until([&] { return std::chrono::steady_clock::now() >= until; });
  }
}

// The first row that holds `text` from column 1 on, or 0.
int row_starting(const vterm_session& terminal, std::string_view text) {
  for (int row = 1; row <= terminal.height(); ++row)
    if (terminal.row_text(row).starts_with(text)) return row;
  return 0;
}

// The last such row, or 0.
int last_row_starting(const vterm_session& terminal, std::string_view text) {
  for (int row = terminal.height(); row >= 1; --row)
    if (terminal.row_text(row).starts_with(text)) return row;
  return 0;
}

// The key wait's modes: no echo and no line editing; the interrupt keys are
// keys, and the suspend key stops the run as on the shell's terminal.
void expect_key_wait_modes(const termios& waiting) {
  EXPECT_FALSE(waiting.c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(waiting.c_lflag & ISIG);
  EXPECT_EQ(waiting.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(waiting.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(waiting.c_cc[VSUSP], 032);
}

bool stopped(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');  // the state follows the name
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'T';
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The cells that the screen's calls to its display make: what a terminal
// shows of them, cell by cell.
class cell_model final : public screen_display {
 public:
  struct cell {
    char character = ' ';
    attribute colour = light_grey_on_black;
  };

  cell_model(int width, int height)
      : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}
  const cell& at(int row, int column) const { return cells_[index(row, column)]; }

  int width() const noexcept override { return width_; }
  int height() const noexcept override { return height_; }
  cursor_position start() const noexcept override { return {height_, 1}; }
  void show_cleared(attribute blank) override { std::fill(cells_.begin(), cells_.end(), cell{' ', blank}); }
  void show_cells(int row, int column, std::string_view text, attribute colour) override {
    for (const char character : text) cells_[index(row, column++)] = {character, colour};
  }
  void show_line_end(bool scrolled, attribute blank) override {
    if (!scrolled) return;
    // Rows 2 to H - 1 move up by one; row H - 1 comes in blank.
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(index(2, 1)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(height_, 1)), cells_.begin());
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(height_ - 1, 1)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(height_, 1)), cell{' ', blank});
  }
  void show_cursor_placed(int, int) override {}
  void show_handed_back(int, int, int) override {}
  void show_handed_back_to_end(int, int) override {}

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
  }

  int width_;
  int height_;
  std::vector<cell> cells_;
};

// bash as the user has it, with job control, on the terminal. The program
// is on its PATH as `kestrovan`, so that a command typed into it is as short
// whatever the depth of the build.
run_options interactive_shell(const scratch_directory& game) {
  const std::string programs = game.path() + "/bin";
  mkdir(programs.c_str(), 0755);
  EXPECT_EQ(symlink(KESTROVAN_PROGRAM, (programs + "/kestrovan").c_str()), 0);
  run_options options;
  options.arguments = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.environment = {"PATH=" + programs + ":/usr/bin:/bin", "TERM=xterm", "PS1=$ ", "HOME=" + game.path(),
                         "HISTFILE=", "INPUTRC=/dev/null"};
  options.directory = game.path();
  return options;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ConsoleOnTerminal, NormalRunAt80By25) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  terminal.feed(screen_before(20, "kestrovan X:1 M:500"));
  ASSERT_EQ(terminal.run(kestrovan_with({"X:1", "M:500"}, game)), 0);

  // Each line of the run on a row of its own, rows 1 to 10.
  const auto lines = test_support::lines_of(noon_run());
  ASSERT_EQ(lines.size(), 10u);
  for (int row = 1; row <= 10; ++row) expect_row(terminal, row, lines[static_cast<std::size_t>(row - 1)], 7);
  // Cleared, the bottom row too, and handed back to the terminal's own colours.
  for (int row = 11; row <= 25; ++row) expect_row(terminal, row, {}, -1);
  expect_handed_back(terminal, 11, 1);
  EXPECT_FALSE(shows(terminal, "\033[6n")) << "the terminal was asked where its cursor is";
}

TEST(ConsoleOnTerminal, SmallTerminalWrapsAndScrollsLikeTheCellScreen) {
  for (const auto& [width, height] : {std::pair{30, 8}, std::pair{20, 6}, std::pair{47, 4}, std::pair{40, 2}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    scratch_directory game;
    vterm_session terminal(width, height);
    terminal.feed(screen_before(height, "kestrovan X:1 M:500"));
    ASSERT_EQ(terminal.run(kestrovan_with({"X:1", "M:500"}, game)), 0);

    cell_model cells(width, height);
    screen expected(width, height, cells.start(), cells);
    expected.clear_screen();
    for (const auto& op : noon_run()) {
      expected.set_colour(op.colour, test_site);
      expected.show_text(op.text);
      if (op.line_end) expected.line_end();
    }
    for (int row = 1; row <= height; ++row) {
      for (int column = 1; column <= width; ++column) {
        const cell_model::cell& want = cells.at(row, column);
        const screen_cell got = terminal.cell(row, column);
        EXPECT_EQ(got.character, static_cast<char32_t>(want.character)) << row << "," << column;
        // From the cursor on, the blanks are handed back to the terminal's
        // own colours. Before it a blank takes the background of its
        // attribute; its foreground colour shows nowhere.
        const bool handed_back = row > expected.cursor_row() ||
                                (row == expected.cursor_row() && column >= expected.cursor_column());
        EXPECT_EQ(got.background, handed_back ? -1 : 0) << row << "," << column;
        if (want.character != ' ') {
          EXPECT_EQ(got.foreground, ansi_index(want.colour & 0x0F)) << row << "," << column;
          EXPECT_EQ(got.blink, (want.colour & 0x80) != 0) << row << "," << column;
        }
      }
    }
    expect_handed_back(terminal, expected.cursor_row(), expected.cursor_column());
  }
}

TEST(ConsoleOnTerminal, RefusalFromMidScreenGoesBelowTheCommand) {
  for (const char* input : {"", "/dev/null"}) {  // the terminal is asked through /dev/tty then
    SCOPED_TRACE(input);
    scratch_directory game;
    vterm_session terminal(80, 25);
    terminal.feed(screen_before(13, "kestrovan X:1"));
    run_options options = kestrovan_with({"X:1"}, game);
    options.standard_input = input;
    ASSERT_EQ(terminal.run(options), 2 << 8);

    for (int row = 1; row <= 11; ++row) EXPECT_EQ(terminal.row_text(row), padded("line " + std::to_string(row), 80));
    EXPECT_EQ(terminal.row_text(12), padded("$ kestrovan X:1", 80));
    expect_row(terminal, 13, refusal(), -1);
    for (int row = 14; row <= 25; ++row) expect_row(terminal, row, {}, -1);
    expect_handed_back(terminal, 14, 1);
  }
}

TEST(ConsoleOnTerminal, RefusalFromTheBottomRowLeavesTheBottomRowAlone) {
  for (const bool answering : {true, false}) {
    SCOPED_TRACE(answering ? "answering terminal" : "silent terminal");
    scratch_directory game;
    vterm_session terminal(80, 25);
    terminal.feed(screen_before(26, "kestrovan X:1"));  // 24 lines and the command: the screen scrolled once
    ASSERT_EQ(terminal.row_text(24), padded("$ kestrovan X:1", 80));
    ASSERT_EQ(terminal.cursor_row(), 25);
    run_options options = kestrovan_with({"X:1"}, game);
    options.answer_queries = answering;
    ASSERT_EQ(terminal.run(options), 2 << 8);

    // The window scrolled once to start on row 24 and once at the line end.
    for (int row = 1; row <= 21; ++row) EXPECT_EQ(terminal.row_text(row), padded("line " + std::to_string(row + 3), 80));
    EXPECT_EQ(terminal.row_text(22), padded("$ kestrovan X:1", 80));
    // Both rows came in with the scrolls, blank in the colour of the moment;
    // but for the refusal they are given back to the terminal's own colours.
    expect_row(terminal, 23, refusal(), -1);
    expect_row(terminal, 24, {}, -1);
    expect_row(terminal, 25, {}, -1);
    expect_handed_back(terminal, 24, 1);
  }
}

TEST(ConsoleOnTerminal, TrueColourTerminalGetsTheVgaPalette) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  ASSERT_EQ(terminal.run(kestrovan_with({"X:1", "M:500"}, game, {"COLORTERM=truecolor"})), 0);
  const struct {
    int row, column;
    unsigned rgb;
  } cases[] = {{1, 1, 0xFF5555}, {2, 32, 0x555555}, {2, 34, 0xFF55FF}, {4, 1, 0xAAAAAA},
               {5, 1, 0x55FFFF}, {6, 1, 0x00AAAA}, {10, 1, 0x55FF55}};
  for (const auto& c : cases) {
    const screen_cell got = terminal.cell(c.row, c.column);
    EXPECT_EQ(got.foreground, -2) << c.row << "," << c.column;
    EXPECT_EQ(got.foreground_rgb, c.rgb) << c.row << "," << c.column;
    EXPECT_EQ(got.background, -2) << c.row << "," << c.column;
    EXPECT_EQ(got.background_rgb, 0x000000u) << c.row << "," << c.column;
  }
  expect_handed_back(terminal, 11, 1);
}

// GNU screen passes COLORTERM on from the terminal that started it, but shows
// no 24-bit colour: inside it the run has the 16 colours, as without it.
TEST(ConsoleOnTerminal, InsideGnuScreenTheSixteenColours) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  ASSERT_EQ(terminal.run(kestrovan_with({"X:1", "M:500"}, game,
                                        {"COLORTERM=truecolor", "TERM=screen", "STY=4242.pts-0.host"})),
            0);
  const auto lines = test_support::lines_of(noon_run());
  for (int row = 1; row <= 10; ++row) expect_row(terminal, row, lines[static_cast<std::size_t>(row - 1)], 7);
  expect_handed_back(terminal, 11, 1);
}

// Keys typed ahead of a refused command line are the shell's too: the run
// does not ask the terminal where its cursor is while they wait, and starts
// on a new line from wherever the terminal's cursor is, since it may stand
// after their echo. Here bash read them without an echo: the line stays
// empty.
TEST(ConsoleOnTerminal, KeysTypedAheadOfARefusalAreLeftForTheShell) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  terminal.feed(screen_before(25, "earlier"));  // the shell's prompt comes on the bottom row
  terminal.start(interactive_shell(game));
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "$ "); }));
  terminal.type("kestrovan X:1\r"
                "echo typed ahead\r");
  EXPECT_TRUE(terminal.pump_until([&] { return row_starting(terminal, "typed ahead") > 0; }));
  terminal.type("exit\r");
  EXPECT_EQ(terminal.finish(), 0);
  const int row = row_starting(terminal, "Invalid command line parameters!");
  ASSERT_GT(row, 2);
  EXPECT_EQ(terminal.row_text(row - 2), padded("$ kestrovan X:1", 80));
  expect_row(terminal, row - 1, {}, -1);
  expect_row(terminal, row, refusal(), -1);
  EXPECT_EQ(terminal.row_text(row + 1), padded("$ echo typed ahead", 80));
}

// Keys typed during the command before the run are echoed where the cursor
// was, and wait in the terminal's input: the refusal comes on a line of its
// own below their echo, and the cursor on the line below it, on a full
// screen (which scrolls, the bottom row too) and on an empty one (where
// nothing scrolls), in the terminal's own colours but for the refusal.
TEST(ConsoleOnTerminal, ARefusalAfterKeysTypedAheadComesBelowTheirEcho) {
  const struct {
    const char* name;
    std::string before;
    int command_row;  // afterwards
  } cases[] = {
      {"full screen", screen_before(25, "kestrovan X:1"), 22},
      {"empty screen", "\033[H\033[2J$ kestrovan X:1\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory game;
    vterm_session terminal(80, 25);
    terminal.feed(c.before);
    // The run starts once the keys have been echoed.
    run_options options = kestrovan_with({"X:1"}, game);
    options.arguments = {"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.01; done; exec \"$0\" X:1", KESTROVAN_PROGRAM};
    terminal.start(options);
    terminal.type("echo hello");
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "echo hello"); }));
    std::ofstream(game.path() + "/go").close();
    ASSERT_EQ(terminal.finish(), 2 << 8);

    EXPECT_EQ(terminal.row_text(c.command_row), padded("$ kestrovan X:1", 80));
    EXPECT_EQ(terminal.row_text(c.command_row + 1), padded("echo hello", 80));
    expect_row(terminal, c.command_row + 2, refusal(), -1);
    for (int row = c.command_row + 3; row <= 25; ++row) expect_row(terminal, row, {}, -1);
    expect_handed_back(terminal, c.command_row + 3, 1);
  }
}

// NO_COLOR set and not empty: the same run, cell for cell and byte for byte
// on the plain route, but every cell in the terminal's own colours and none
// blinking, 24-bit terminals too; set but empty, it asks for nothing.
TEST(ConsoleOnTerminal, NoColorShowsTheSameTextInTheTerminalsOwnColours) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool redirected;
    bool own_colours;
  } cases[] = {
      {"run", {"X:1", "M:500"}, {"NO_COLOR=1"}, false, true},
      {"run on a 24-bit terminal", {"X:1", "M:500"}, {"NO_COLOR=yes", "COLORTERM=truecolor"}, false, true},
      {"refusal", {"X:1"}, {"NO_COLOR=1"}, false, true},
      {"run, output redirected", {"X:1", "M:500"}, {"NO_COLOR=1"}, true, true},
      {"run, NO_COLOR empty", {"X:1", "M:500"}, {"NO_COLOR="}, false, false},
      {"refusal, NO_COLOR empty", {"X:1"}, {"NO_COLOR="}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same run without NO_COLOR, as it is seen, and with it.
    struct seen {
      scratch_directory game;
      vterm_session terminal{80, 25};
      int status = -1;
    } plain, asked;
    for (const auto& [run, environment] : {std::pair{&plain, std::vector<std::string>{}}, std::pair{&asked, c.environment}}) {
      run->terminal.feed(screen_before(13, "kestrovan"));
      run_options options = kestrovan_with(c.arguments, run->game, environment);
      if (c.redirected) options.standard_output = run->game.path() + "/out";
      run->status = run->terminal.run(options);
    }
    EXPECT_EQ(asked.status, plain.status);
    EXPECT_EQ(file_text(asked.game.path() + "/twdata.dat"), file_text(plain.game.path() + "/twdata.dat"));
    if (c.redirected) {
      EXPECT_EQ(file_text(asked.game.path() + "/out"), file_text(plain.game.path() + "/out"));
    }
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(asked.terminal.row_text(row), plain.terminal.row_text(row)) << "row " << row;
      for (int column = 1; column <= 80; ++column) {
        const screen_cell got = asked.terminal.cell(row, column);
        const screen_cell want = c.own_colours ? screen_cell{} : plain.terminal.cell(row, column);
        EXPECT_EQ(got.foreground, want.foreground) << row << "," << column;
        EXPECT_EQ(got.background, want.background) << row << "," << column;
        EXPECT_EQ(got.blink, want.blink) << row << "," << column;
        EXPECT_EQ(got.bold, want.bold) << row << "," << column;
      }
    }
    if (c.own_colours) {
      // No colour is ever sent, not even for a moment.
      const std::regex colour_sequence("\033\\[(?!0m)[0-9;]*m");
      EXPECT_FALSE(std::regex_search(asked.terminal.output(), colour_sequence));
    }
    expect_handed_back(asked.terminal, plain.terminal.cursor_row(), plain.terminal.cursor_column());
  }
}

TEST(ConsoleOnTerminal, RedirectedOutputIsPlainAndTheScreenStillCleared) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  terminal.feed(screen_before(20, "kestrovan X:1 M:500 > out"));
  run_options options = kestrovan_with({"X:1", "M:500"}, game);
  options.standard_output = game.path() + "/out";
  ASSERT_EQ(terminal.run(options), 0);

  std::ifstream file(options.standard_output, std::ios::binary);
  std::ostringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), test_support::output_bytes(noon_run()));
  // Cleared, and handed back to the terminal's own colours at the end.
  for (int row = 1; row <= 25; ++row) expect_row(terminal, row, {}, -1);
  expect_handed_back(terminal, 1, 1);
}

// Plain text, at the terminal's width: at 40 columns the banner wraps and the
// notice after "|" gets a line of its own.
TEST(ConsoleOnTerminal, DumbTerminalGetsPlainText) {
  struct shown_row {
    int row;
    std::string text;
  };
  const struct {
    int width;
    std::vector<shown_row> rows;
    int cursor_row;
  } widths[] = {
      {80,
       {{1, "before"},  // not cleared
        {2, "Kestrovan v1.00 - A TW2002 Kestrovan Generator."},
        {3, "Tarnwick Support BBS: 555-0142 | (c) 2026 the Kestrovan developers"},
        {11, "Done! "}},
       12},
      {40,
       {{1, "before"},
        {2, "Kestrovan v1.00 - A TW2002 Kestrovan Gen"},
        {3, "erator."},
        {4, "Tarnwick Support BBS: 555-0142 |"},
        {5, " (c) 2026 the Kestrovan developers"},
        {14, "Done! "}},
       15},
  };
  for (const auto& [width, rows, cursor_row] : widths) {
    SCOPED_TRACE(width);
    scratch_directory game;
    vterm_session terminal(width, 25);
    terminal.feed("before\r\n");
    ASSERT_EQ(terminal.run(kestrovan_with({"X:1", "M:500"}, game, {"TERM=dumb"})), 0);
    EXPECT_EQ(terminal.output().find('\033'), std::string::npos);
    for (const auto& [row, text] : rows) EXPECT_EQ(terminal.row_text(row), padded(text, width)) << "row " << row;
    EXPECT_EQ(terminal.cell(2, 1).foreground, -1);
    EXPECT_EQ(terminal.cursor_row(), cursor_row);
  }
}

TEST(ConsoleOnTerminal, FatalErrorReportComesInNoColourAfterTheLastLine) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  // The draw at noon, 0.4677, times 100000 is past 32767: "Overflow".
  terminal.start(kestrovan_with({"X:1", "M:100000"}, game));
  if (terminal.pump_until([&] { return shows(terminal, "Hit any key"); })) answer_the_key_wait(terminal);
  ASSERT_TRUE(WIFEXITED(terminal.finish()));

  expect_row(terminal, 6, test_support::lines_of(noon_run())[5], 7);
  // The report's own line end first. From there on the run's blanks went back
  // to the terminal's own colours before the report: the report and the
  // prompt stand on cells of those colours, to the end of their rows.
  expect_row(terminal, 7, {}, -1);
  const std::string report = terminal.row_text(8);
  EXPECT_EQ(report.substr(0, 39), "Overflow in module KESTROV  at address ");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(terminal.cell(8, column).foreground, -1) << column;
    EXPECT_EQ(terminal.cell(8, column).background, -1) << column;
  }
  expect_row(terminal, 9, {}, -1);
  EXPECT_EQ(terminal.row_text(10), padded("Hit any key to return to system", 80));
  for (int row = 11; row <= 25; ++row) expect_row(terminal, row, {}, -1);
  const int end_row = terminal.cursor_row();
  EXPECT_GE(end_row, 9);
  expect_handed_back(terminal, end_row, 1);
}

TEST(ConsoleOnTerminal, InterruptKeysDoNotStopTheRun) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  terminal.feed(screen_before(10, "kestrovan X:1"));
  run_options options = kestrovan_with({"X:1"}, game);
  options.answer_queries = false;  // the run waits for the answer meanwhile
  terminal.start(options);
  ASSERT_TRUE(terminal.pump_until([&] { return terminal.output().find("\033[c") != std::string::npos; }));
  terminal.type("\003\034");  // Ctrl-C, Ctrl-backslash
  EXPECT_EQ(terminal.finish(), 2 << 8);
  // With no answer the cursor counts as on the bottom row.
  expect_row(terminal, 23, refusal(), -1);
  expect_row(terminal, 24, {}, -1);
  expect_handed_back(terminal, 24, 1);
}

TEST(ConsoleOnTerminal, TerminationSignalHandsTheTerminalBack) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    scratch_directory game;
    vterm_session terminal(80, 25);
    terminal.feed(screen_before(10, "kestrovan X:1"));
    run_options options = kestrovan_with({"X:1"}, game, real_clock);
    options.answer_queries = false;  // the run waits for the answer meanwhile
    terminal.start(options);
    ASSERT_TRUE(terminal.pump_until([&] { return terminal.output().find("\033[c") != std::string::npos; }));
    EXPECT_FALSE(terminal.terminal_modes().c_lflag & ECHO);
    kill(terminal.pid(), signal_number);
    const int status = terminal.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    expect_handed_back(terminal, 10, 1);
  }
}

// A stop or an end may come at any moment: whichever change of the signal
// mask or write a signal lands on, a run that hid the cursor and set the
// scroll region leaves the terminal handed back. A stop here, of a run that
// leads its own session, is discarded: the run hands the terminal back, takes
// it again and goes on, until the hand-back at its end, after which nothing
// takes it again. Only a native program shows strace its own calls.
#ifndef KESTROVAN_PROGRAM_EMULATED
TEST(ConsoleOnTerminal, ASignalAtAnyMaskChangeOrWriteLeavesTheTerminalHandedBack) {
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::string> runs[] = {{"X:1"}, {"X:1", "M:500"}};
  for (const auto& arguments : runs) {
    for (const char* call : {"rt_sigprocmask", "write"}) {
      // How often the run makes the call.
      scratch_directory counting;
      vterm_session counted(80, 25);
      run_options options = kestrovan_with(arguments, counting, real_clock);
      const std::string calls = counting.path() + "/calls";
      options.arguments.insert(options.arguments.begin(),
                               {"/usr/bin/strace", "-qq", "-o", calls, "-e", std::string("trace=") + call});
      counted.run(options);
      const std::string traced = file_text(calls);
      int count = 0;
      for (std::size_t at = traced.find(call); at != std::string::npos; at = traced.find(call, at + 1)) ++count;
      ASSERT_GT(count, 0) << call;
      for (const char* signal_name : {"SIGTERM", "SIGHUP", "SIGTSTP"}) {
        for (int n = 1; n <= count; ++n) {
          SCOPED_TRACE(arguments.back() + ", " + signal_name + " at " + call + " " + std::to_string(n) + " of " +
                       std::to_string(count));
          scratch_directory game;
          vterm_session terminal(80, 25);
          terminal.feed(screen_before(10, "kestrovan"));
          run_options injected = kestrovan_with(arguments, game, real_clock);
          injected.arguments.insert(
              injected.arguments.begin(),
              {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
               std::string("inject=") + call + ":signal=" + signal_name + ":when=" + std::to_string(n)});
          const int status = terminal.run(injected);
          ASSERT_NE(status, -1) << "the run did not end";
          if (shows(terminal, "\033[?25l")) {
            EXPECT_TRUE(terminal.cursor_visible());
            EXPECT_EQ(terminal.scroll_region(), std::pair(1, 25));
          }
        }
      }
    }
  }
}
#endif

// A run whose terminal is not its controlling one (started with setsid) has
// nobody at its console: the shell may have the terminal back already, and a
// key read would be the shell's. So it reads nothing from the terminal: no
// key wait after its report, and no question where the cursor is.
TEST(ConsoleOnTerminal, ARunThatDoesNotControlItsTerminalReadsNoKey) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool unopenable;
    int status;
    std::string shown;
  } cases[] = {
      {"fatal error", {"X:1", "M:500"}, true, 1, "\r\nPath/File access error in module KESTROV  at address "},
      {"refusal", {"X:1"}, false, 2, refusal().front().text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory game;
    if (c.unopenable) make_data_file_unopenable(game);
    vterm_session terminal(80, 25);
    run_options options = kestrovan_with(c.arguments, game);
    options.controlling_terminal = false;
    terminal.start(options);
    if (terminal.pump_until([&] { return shows(terminal, "Hit any key"); })) answer_the_key_wait(terminal);
    EXPECT_EQ(terminal.finish(), c.status << 8);
    EXPECT_TRUE(shows(terminal, c.shown));
    EXPECT_FALSE(shows(terminal, "Hit any key"));
    EXPECT_FALSE(shows(terminal, "\033[6n")) << "the terminal was asked where its cursor is";
    EXPECT_TRUE(terminal.cursor_visible());
  }
}

// Stopped from outside during the key wait, the run gives the terminal back
// as it found it. Continued, it takes it again and shows its prompt again,
// and a second stop hands it back as the first did. Continued once more, one
// key without Enter ends the wait; ended instead, as a shell ends a stopped
// job (SIGTERM, then SIGCONT), it leaves the terminal handed back.
TEST(ConsoleOnTerminal, StoppedDuringTheKeyWaitHandsTheTerminalBackAndTakesItAgain) {
  for (const bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "ended while stopped" : "continued");
    scratch_directory game;
    make_data_file_unopenable(game);
    vterm_session terminal(80, 25);
    run_options options = kestrovan_with({"X:1", "M:500"}, game, real_clock);
    options.as_job = true;
    terminal.start(options);
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Hit any key"); }));
    const pid_t run = terminal.foreground_group();
    const termios waiting = terminal.terminal_modes();
    expect_key_wait_modes(waiting);

    termios found{};
    for (int stop = 1; stop <= 2; ++stop) {
      SCOPED_TRACE("stop " + std::to_string(stop));
      if (stop == 2) {
        kill(run, SIGCONT);
        // The take-again comes in one write, then the modes follow.
        ASSERT_TRUE(terminal.pump_until(
            [&] { return !terminal.cursor_visible() && same_modes(terminal.terminal_modes(), waiting); }));
        EXPECT_EQ(terminal.scroll_region(), std::pair(1, 24));
      }
      kill(run, SIGTSTP);
      ASSERT_TRUE(terminal.pump_until([&] { return stopped(run); }));
      found = terminal.terminal_modes();
      EXPECT_TRUE((found.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG));
      // What the run wrote before it stopped reaches the terminal in the
      // system's own time; the hand-back makes the cursor visible last.
      EXPECT_TRUE(terminal.pump_until([&] { return terminal.cursor_visible(); }));
      EXPECT_EQ(terminal.scroll_region(), std::pair(1, 25));
    }

    const int first_prompt_row = row_starting(terminal, "Hit any key to return to system");
    ASSERT_GT(first_prompt_row, 0);
    if (ended) {
      kill(run, SIGTERM);
      kill(run, SIGCONT);
      EXPECT_EQ(terminal.finish(), (128 + SIGTERM) << 8);
      // A prompt again when the run got to it between the stops; the stop
      // ended its line.
      expect_handed_back(terminal, last_row_starting(terminal, "Hit any key to return to system") + 1, 1);
    } else {
      kill(run, SIGCONT);
      ASSERT_TRUE(terminal.pump_until(
          [&] { return !terminal.cursor_visible() && same_modes(terminal.terminal_modes(), waiting); }));
      answer_the_key_wait(terminal);
      EXPECT_EQ(terminal.finish(), 1 << 8);
      // The prompt again after the continue, on a line of its own.
      const int prompt_row = last_row_starting(terminal, "Hit any key to return to system");
      EXPECT_GT(prompt_row, first_prompt_row);
      expect_handed_back(terminal, prompt_row + 1, 1);
    }
    EXPECT_TRUE(same_modes(terminal.terminal_modes(), found));
  }
}

// Ctrl-Z at the key wait, under bash: the run stops as any job does, with
// the terminal handed back to the shell. After fg the prompt comes again on
// a line of its own, below the shell's lines, and one key ends the wait with
// the report's exit status.
TEST(ConsoleOnTerminal, TheSuspendKeyStopsTheKeyWaitAndFgShowsThePromptAgain) {
  scratch_directory game;
  make_data_file_unopenable(game);
  vterm_session terminal(80, 25);
  terminal.start(interactive_shell(game));
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "$ "); }));
  terminal.type("kestrovan X:1 M:500\r");
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Hit any key"); }));
  expect_key_wait_modes(terminal.terminal_modes());
  terminal.type("\x1a");
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Stopped"); })) << terminal.output();
  // The shell has its terminal back.
  EXPECT_TRUE(terminal.pump_until([&] { return terminal.cursor_visible(); }));
  EXPECT_EQ(terminal.scroll_region(), std::pair(1, 25));
  const int first_prompt_row = row_starting(terminal, "Hit any key to return to system");
  ASSERT_GT(first_prompt_row, 0);

  terminal.type("fg\r");
  const auto prompt_again = [&] {
    return last_row_starting(terminal, "Hit any key to return to system") > first_prompt_row;
  };
  ASSERT_TRUE(terminal.pump_until(prompt_again));
  const int prompt_row = last_row_starting(terminal, "Hit any key to return to system");
  EXPECT_GT(prompt_row, row_starting(terminal, "$ fg"));
  EXPECT_EQ(terminal.row_text(prompt_row), padded("Hit any key to return to system", 80));
  EXPECT_TRUE(terminal.pump_until([&] { return !terminal.cursor_visible(); }));
  expect_key_wait_modes(terminal.terminal_modes());
  // Past the pause, which discards what was typed.
  const auto past_pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  terminal.pump_until([&] { return std::chrono::steady_clock::now() >= past_pause; });
  terminal.type("k");
  ASSERT_TRUE(terminal.pump_until([&] { return terminal.cursor_row() > prompt_row && terminal.cursor_visible(); }));
  terminal.type("echo \"<status:$?>\"\r");
  EXPECT_TRUE(terminal.pump_until([&] { return shows(terminal, "<status:1>"); })) << terminal.output();
  EXPECT_EQ(last_row_starting(terminal, "Hit any key to return to system"), prompt_row) << "a second prompt";
  terminal.type("exit\r");
  EXPECT_EQ(terminal.finish(), 0);
}

// Ctrl-Z at the key wait ends the prompt's line first, so that the shell's
// message starts a line of its own (bash and dash alike). Continued in the
// background with bg, the run shows nothing and stops again, as a read of
// the terminal would stop it; after fg its prompt comes again, and one key
// ends it with the report's exit status.
TEST(ConsoleOnTerminal, TheKeyWaitContinuedInTheBackgroundShowsNothingUntilFg) {
  for (const char* shell : {"/bin/bash", "/usr/bin/dash"}) {
    SCOPED_TRACE(shell);
    scratch_directory game;
    make_data_file_unopenable(game);
    vterm_session terminal(80, 25);
    run_options options = interactive_shell(game);
    if (std::string(shell) != "/bin/bash") options.arguments = {shell, "-i"};
    terminal.start(options);
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "$ "); }));
    terminal.type("kestrovan X:1 M:500\r");
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Hit any key"); }));
    const int prompt_row = row_starting(terminal, "Hit any key to return to system");
    terminal.type("\x1a");
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Stopped"); })) << terminal.output();
    EXPECT_EQ(terminal.row_text(prompt_row), padded("Hit any key to return to system", 80));
    EXPECT_TRUE(terminal.pump_until([&] { return terminal.cursor_visible(); }));

    // Stopped again in the background: the shell says so when it next can.
    const std::size_t before_bg = terminal.output().size();
    terminal.type("bg\r");
    terminal.type("echo \"<after bg>\"\r");
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "<after bg>\r\n"); })) << terminal.output();
    // The shell learns of the stop in its own time: ask until it has.
    const auto stopped_again = [&] {
      const std::string later = terminal.output().substr(before_bg);
      return later.find("Stopped", later.find("<after bg>\r\n")) != std::string::npos;
    };
    for (int ask = 0; ask < 20 && !stopped_again(); ++ask) {
      terminal.type("jobs\r");
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      terminal.pump_until([&] { return stopped_again() || std::chrono::steady_clock::now() >= until; });
    }
    ASSERT_TRUE(stopped_again()) << terminal.output().substr(before_bg);
    const std::string after_bg = terminal.output().substr(before_bg);
    EXPECT_EQ(after_bg.find("Hit any key"), std::string::npos) << after_bg;
    EXPECT_EQ(after_bg.find("\033[?25l"), std::string::npos) << after_bg;
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.scroll_region(), std::pair(1, 25));

    terminal.type("fg\r");
    const auto prompt_again = [&] { return last_row_starting(terminal, "Hit any key to return to system") > prompt_row; };
    ASSERT_TRUE(terminal.pump_until(prompt_again));
    EXPECT_TRUE(terminal.pump_until([&] { return !terminal.cursor_visible(); }));
    expect_key_wait_modes(terminal.terminal_modes());
    // Past the pause, which discards what was typed.
    const auto past_pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    terminal.pump_until([&] { return std::chrono::steady_clock::now() >= past_pause; });
    terminal.type("k");
    ASSERT_TRUE(terminal.pump_until([&] { return terminal.cursor_visible(); }));
    terminal.type("echo \"<status:$?>\"\r");
    EXPECT_TRUE(terminal.pump_until([&] { return shows(terminal, "<status:1>"); })) << terminal.output();
    terminal.type("exit\r");
    EXPECT_EQ(terminal.finish(), 0);
  }
}

// A run that leads its own session (ssh -t host kestrovan ...) has no shell
// that watches it: the system discards a stop signal for it. It hands the
// terminal back for the stop all the same, then takes it again at once,
// and the key wait goes on in its own modes; so again at the next stop.
TEST(ConsoleOnTerminal, AStopDiscardedForASessionLeaderTakesTheTerminalAgain) {
  scratch_directory game;
  make_data_file_unopenable(game);
  vterm_session terminal(80, 25);
  terminal.start(kestrovan_with({"X:1", "M:500"}, game, real_clock));
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "Hit any key"); }));
  const int prompt_row = row_starting(terminal, "Hit any key to return to system");
  const termios waiting = terminal.terminal_modes();
  std::size_t seen = terminal.output().size();
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    kill(terminal.pid(), SIGTSTP);
    std::size_t taken_again = std::string::npos;
    const auto handed_back_and_taken_again = [&] {
      const std::string& output = terminal.output();
      const std::size_t handed_back = output.find(terminal::hand_back_sequence, seen);
      if (handed_back != std::string::npos) taken_again = output.find(terminal::take_sequence(25), handed_back);
      return taken_again != std::string::npos;
    };
    // The screen is taken again first, then the modes follow.
    ASSERT_TRUE(terminal.pump_until(
        [&] { return handed_back_and_taken_again() && same_modes(terminal.terminal_modes(), waiting); }));
    seen = taken_again;
    EXPECT_FALSE(stopped(terminal.pid()));
    EXPECT_FALSE(terminal.cursor_visible());
    EXPECT_EQ(terminal.scroll_region(), std::pair(1, 24));
  }
  answer_the_key_wait(terminal);
  EXPECT_EQ(terminal.finish(), 1 << 8);
  expect_handed_back(terminal, prompt_row + 1, 1);
}

// The next command, typed while the run works, is the shell's: a normal run
// reads nothing from the terminal, discards nothing and changes no modes.
TEST(ConsoleOnTerminal, KeysTypedAheadAreLeftForTheShell) {
  scratch_directory game;
  vterm_session terminal(80, 25);
  terminal.start(interactive_shell(game));
  ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "$ "); }));
  // Typed at once: the shell takes the first line and runs it, the second
  // waits in the terminal's input meanwhile.
  terminal.type("stty -g > before; kestrovan X:1 M:500; stty -g > after\r"
                "echo typed ahead\r");
  EXPECT_TRUE(terminal.pump_until([&] { return row_starting(terminal, "typed ahead") > 0; }));
  terminal.type("exit\r");
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_GT(row_starting(terminal, noon_run().back().text), 0);
  EXPECT_EQ(file_text(game.path() + "/before"), file_text(game.path() + "/after"));
  EXPECT_FALSE(file_text(game.path() + "/before").empty());
}

// A run in the background has nobody at its console: no key wait after its
// report, no question where the cursor is before its refusal, the modes left
// alone, and nothing on the way that stops it.
TEST(ConsoleOnTerminal, RunsInTheBackgroundNeitherWaitNorStop) {
  const struct {
    const char* name;
    const char* arguments;
    bool unopenable;
    const char* status;
    std::string shown;
  } cases[] = {
      {"fatal error", "X:1 M:500", true, "<status:1>", "\r\nPath/File access error in module KESTROV  at address "},
      {"refusal", "X:1", false, "<status:2>", refusal().front().text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory game;
    if (c.unopenable) make_data_file_unopenable(game);
    vterm_session terminal(80, 25);
    terminal.start(interactive_shell(game));
    ASSERT_TRUE(terminal.pump_until([&] { return shows(terminal, "$ "); }));
    terminal.type(std::string("stty -g > before; kestrovan ") + c.arguments +
                  " & wait $!; echo \"<status:$?>\"; stty -g > after\r");
    const std::regex status("<status:[0-9]+>");
    EXPECT_TRUE(terminal.pump_until(
        [&] { return std::regex_search(terminal.output(), status) || shows(terminal, "Stopped"); }));
    EXPECT_TRUE(shows(terminal, c.status)) << terminal.output();
    EXPECT_TRUE(shows(terminal, c.shown));
    EXPECT_FALSE(shows(terminal, "Hit any key"));
    EXPECT_FALSE(shows(terminal, "Stopped"));
    terminal.type("exit\r");
    EXPECT_EQ(terminal.finish(), 0);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(file_text(game.path() + "/before"), file_text(game.path() + "/after"));
    EXPECT_FALSE(file_text(game.path() + "/before").empty());
  }
}

}  // namespace
}  // namespace kestrovan::pty
