#pragma once

// A program run in a pseudo-terminal whose other side is a real terminal
// emulator (libvterm): what the program writes is interpreted as a terminal
// would, and the terminal's answers (cursor reports, device attributes) go
// back to the program. The screen can be read cell by cell afterwards.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kestrovan::pty {

struct screen_cell {
  char32_t character = U' ';  // a blank for an empty cell
  // Colours as the terminal holds them: a palette index 0-255, or -1 for
  // the terminal's default colour, or -2 for a 24-bit colour (then in rgb).
  int foreground = -1;
  int background = -1;
  unsigned foreground_rgb = 0;  // 0xRRGGBB, whatever the kind of colour
  unsigned background_rgb = 0;
  bool blink = false;
  bool bold = false;
};

struct run_options {
  std::vector<std::string> arguments;    // argv, the program's path first
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  std::string directory = ".";           // working directory of the program
  std::string standard_input;            // a file for standard input instead of the terminal
  std::string standard_output;           // a file for standard output instead of the terminal
  bool answer_queries = true;            // false: a terminal that never answers
  // The program as the foreground job of a small shell that leads the
  // terminal's session, so that it can be stopped: a process group with no
  // such shell (the program as session leader) is orphaned, and the system
  // discards job-control stops for it. The shell keeps out of the terminal,
  // waits for the program and ends with its exit status.
  bool as_job = false;
  // false: the terminal is not the program's controlling terminal (as for a
  // program started with setsid from a shell), and it has none.
  bool controlling_terminal = true;
  std::chrono::milliseconds time_limit{10000};
};

// The terminal's own colours (those of SGR 0), 0xRRGGBB.
struct default_colours {
  unsigned foreground = 0xF0F0F0;  // libvterm's
  unsigned background = 0x000000;
};

class vterm_session {
 public:
  vterm_session(int width, int height, default_colours colours = {});
  ~vterm_session();
  vterm_session(const vterm_session&) = delete;
  vterm_session& operator=(const vterm_session&) = delete;

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }

  // Bytes interpreted as if a program had written them: to set the screen
  // up before a run.
  void feed(std::string_view bytes);

  // Starts the program on the pseudo-terminal (it is the session leader, the
  // terminal its controlling terminal, and its standard input, output and
  // error unless options say otherwise).
  void start(const run_options& options);
  // Passes output to the terminal until `done` holds or the program has
  // ended, at most until the time limit; returns whether `done` held.
  bool pump_until(const std::function<bool()>& done);
  // Keys typed at the terminal.
  void type(std::string_view keys);
  // Pumps until the program has ended; returns its wait status (-1 when it
  // had to be killed at the time limit).
  int finish();
  // start, then finish.
  int run(const run_options& options);

  // Rows and columns count from 1.
  screen_cell cell(int row, int column) const;
  std::string row_text(int row) const;  // the row's characters, 8-bit
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const noexcept { return cursor_visible_; }
  // Everything the program wrote to the terminal.
  const std::string& output() const noexcept { return output_; }
  // The program while it runs (for signals); with as_job, its shell.
  pid_t pid() const noexcept { return child_; }
  // The process group in the terminal's foreground: the program's, with
  // as_job, once it has started.
  pid_t foreground_group() const;
  // The terminal's scroll region, top and bottom row, as the terminal
  // reports it (the answer is not passed to the program).
  std::pair<int, int> scroll_region();
  // The terminal's modes as the program left them.
  termios terminal_modes() const;

 private:
  void pass_output(int wait_ms);
  void pass_waiting_output();
  static void answer(const char* bytes, std::size_t length, void* self);

  int width_;
  int height_;
  VTerm* vterm_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  bool answer_queries_ = true;
  int master_ = -1;
  pid_t child_ = -1;
  int status_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  std::string output_;
};

// A fresh scratch directory (removed with its files at destruction).
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

}  // namespace kestrovan::pty
