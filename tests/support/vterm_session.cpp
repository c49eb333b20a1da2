/*
 * Runs a program on a pseudo-terminal and keeps the screen it would draw, using libvterm as the
 * terminal. start forks the child with the slave side as its terminal; pump_until then moves bytes
 * from master_ into both output_ (raw) and the emulated screen, until a condition holds, the child
 * ends or the deadline passes. The queries for cells, cursor and scroll region read the emulator,
 * while those for modes and foreground group ask the kernel through master_, so these need start
 * first. child_ is above 0 just while there is a process left to reap.
 */
#include "vterm_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kestrovan::pty {
namespace {

// The user pointer is the address of cursor_visible_, handed over in the constructor, so hiding or
// showing the cursor in the output updates the session directly.
int settermprop(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, settermprop, nullptr, nullptr, nullptr, nullptr,
};

// Gives -1 for the terminal's default colour, the palette index for an indexed one and -2 for a
// direct RGB colour. The default is tested first, so it is told apart from a palette entry that
// looks the same.
int colour_kind(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// The colour is taken by value because the conversion overwrites it in place; the caller's cell
// keeps its kind.
unsigned rgb_of(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return static_cast<unsigned>(colour.rgb.red) << 16 | static_cast<unsigned>(colour.rgb.green) << 8 |
         colour.rgb.blue;
}

// Each cast keeps the low eight bits: 0xAA5500 gives red 0xAA, green 0x55 (from 0xAA55) and blue
// 0x00.
VTermColor colour_of(unsigned rgb) {
  VTermColor colour;
  vterm_color_rgb(&colour, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  return colour;
}

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

vterm_session::vterm_session(int width, int height, default_colours colours)
    : width_(width), height_(height), vterm_(vterm_new(height, width)), screen_(vterm_obtain_screen(vterm_)) {
  // Output is taken as single bytes, not UTF-8 sequences, so a byte above 0x7F is a character by
  // itself.
  vterm_set_utf8(vterm_, 0);
  const VTermColor foreground = colour_of(colours.foreground);
  const VTermColor background = colour_of(colours.background);
  vterm_state_set_default_colors(vterm_obtain_state(vterm_), &foreground, &background);
  vterm_output_set_callback(vterm_, answer, this);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

vterm_session::~vterm_session() {
  // A child already reaped has left child_ at -1, so a process number that the system may have
  // reused is never signalled here.
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vterm_);
}

void vterm_session::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

// libvterm calls this with its replies to queries in the output, such as a cursor position
// request. They go to the program as if typed; without a pseudo-terminal, when feed is used alone,
// they are dropped.
void vterm_session::answer(const char* bytes, std::size_t length, void* self) {
  auto& session = *static_cast<vterm_session*>(self);
  if (session.answer_queries_ && session.master_ >= 0) session.type({bytes, length});
}

// One write may take just part of the keys, so the rest is offered again until none is left.
void vterm_session::type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t put = write(master_, keys.data(), keys.size());
    if (put <= 0) fail("write to the pseudo-terminal");
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void vterm_session::start(const run_options& options) {
  answer_queries_ = options.answer_queries;
  deadline_ = std::chrono::steady_clock::now() + options.time_limit;
  // O_NOCTTY keeps the terminal from becoming the test's own, and O_CLOEXEC closes the master side
  // in the program when it is executed.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("posix_openpt");
  const std::string slave = ptsname(master_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(height_);
  size.ws_col = static_cast<unsigned short>(width_);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");

  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  for (const auto& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& setting : options.environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) fail("fork");
  if (child_ == 0) {
    // A new session has no controlling terminal, which is what lets the open below acquire one.
    setsid();
    // Opened by a session leader with none, it becomes the controlling terminal.
    const int terminal = open(slave.c_str(), options.controlling_terminal ? O_RDWR : O_RDWR | O_NOCTTY);
    if (terminal < 0) _exit(126);
    for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
    // If the slave was itself opened as 0, 1 or 2, closing it would take away a standard stream
    // just set up.
    if (terminal > 2) close(terminal);
    if (!options.standard_input.empty()) {
      const int file = open(options.standard_input.c_str(), O_RDONLY);
      if (file < 0 || dup2(file, 0) < 0) _exit(126);
      close(file);
    }
    if (!options.standard_output.empty()) {
      const int file = open(options.standard_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || dup2(file, 1) < 0) _exit(126);
      close(file);
    }
    // Ignored signals stay ignored across execve, so the defaults are restored lest the program
    // inherit the test runner's choice.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // Done after the redirections, so relative names for these are resolved in the caller's
    // directory, while a relative program path is resolved in the new one.
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    if (options.as_job) {
      const pid_t program = fork();
      if (program < 0) _exit(126);
      if (program > 0) {
        int status = 0;
        while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        // Passes the job's end on as a shell would: exit code 3 stays 3, and death by signal 9
        // becomes 137.
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      // The job takes the terminal's foreground itself before it starts, as
      // a shell's job does: from the background that needs SIGTTOU ignored.
      setpgid(0, 0);
      // Descriptor 0 must still be the controlling terminal here; with input redirected from a
      // regular file tcsetpgrp fails and the child exits with 126. The default action is put back
      // afterwards because the program would inherit the ignored signal.
      signal(SIGTTOU, SIG_IGN);
      if (tcsetpgrp(0, getpgrp()) != 0) _exit(126);
      signal(SIGTTOU, SIG_DFL);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached just when execve fails; 127 tells that apart from the 126 of a failed setup step.
    _exit(127);
  }
}

void vterm_session::pass_output(int wait_ms) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, wait_ms) <= 0) return;
  char chunk[4096];
  const ssize_t got = read(master_, chunk, sizeof chunk);
  // The wait here blocks until the child has ended, and keeps its status for finish.
  if (got <= 0) {
    // EIO: every holder of the terminal's other side has closed it.
    if (child_ > 0 && waitpid(child_, &status_, 0) == child_) child_ = -1;
    return;
  }
  output_.append(chunk, static_cast<std::size_t>(got));
  feed({chunk, static_cast<std::size_t>(got)});
}

// The condition is tested before any reading, so one that already holds returns at once. Once the
// child is gone it is tested a last time on the final screen. The 50 ms wait bounds how late a
// passed deadline or an ended child is noticed.
bool vterm_session::pump_until(const std::function<bool()>& done) {
  while (!done()) {
    if (child_ <= 0) return done();
    if (std::chrono::steady_clock::now() > deadline_) return false;
    pass_output(50);
    if (child_ > 0 && waitpid(child_, &status_, WNOHANG) == child_) {
      child_ = -1;
      pass_waiting_output();  // what the program wrote last may still be waiting
    }
  }
  return true;
}

// Polls with no wait, and stops at the first moment nothing is readable, so it cannot hang if
// another process still holds the terminal open.
void vterm_session::pass_waiting_output() {
  while (true) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) break;
    output_.append(chunk, static_cast<std::size_t>(got));
    feed({chunk, static_cast<std::size_t>(got)});
  }
}

// The condition never holds, so pumping ends with the child or the deadline. The result is the raw
// wait status, to be taken apart with WIFEXITED and the like, or -1 if the time ran out and the
// child was killed.
int vterm_session::finish() {
  pump_until([] { return false; });
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
    return -1;
  }
  return status_;
}

int vterm_session::run(const run_options& options) {
  start(options);
  return finish();
}

// Rows and columns count from 1, as in terminal sequences, while libvterm counts from 0: cell(1,
// 1) reads position 0, 0. A cell never written holds 0 and is given as a space.
screen_cell vterm_session::cell(int row, int column) const {
  VTermScreenCell found{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &found);
  screen_cell c;
  c.character = found.chars[0] == 0 ? U' ' : static_cast<char32_t>(found.chars[0]);
  c.foreground = colour_kind(found.fg, true);
  c.background = colour_kind(found.bg, false);
  c.foreground_rgb = rgb_of(screen_, found.fg);
  c.background_rgb = rgb_of(screen_, found.bg);
  c.blink = found.attrs.blink != 0;
  c.bold = found.attrs.bold != 0;
  return c;
}

// The text is width_ characters long, trailing blanks included, each narrowed to one byte.
std::string vterm_session::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= width_; ++column) text += static_cast<char>(cell(row, column).character);
  return text;
}

int vterm_session::cursor_row() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int vterm_session::cursor_column() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

pid_t vterm_session::foreground_group() const {
  const pid_t group = tcgetpgrp(master_);
  if (group < 0) fail("tcgetpgrp");
  return group;
}

std::pair<int, int> vterm_session::scroll_region() {
  std::string report;
  // The reply is diverted into report for this one query, else answer would type it to the
  // program. The usual callback is back in place before the parsing, which may throw.
  vterm_output_set_callback(
      vterm_, [](const char* bytes, std::size_t length, void* to) { static_cast<std::string*>(to)->append(bytes, length); },
      &report);
  feed("\033P$qr\033\\");  // DECRQSS for DECSTBM: DCS 1 $ r top ; bottom r ST
  vterm_output_set_callback(vterm_, answer, this);
  int top = 0;
  int bottom = 0;
  // A reply containing "1$r1;25r" yields the pair 1 and 25.
  const std::size_t at = report.find("1$r");
  if (at == std::string::npos || std::sscanf(report.c_str() + at, "1$r%d;%dr", &top, &bottom) != 2)
    throw std::runtime_error("no scroll region report: " + report);
  return {top, bottom};
}

termios vterm_session::terminal_modes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) fail("tcgetattr");
  return modes;
}

scratch_directory::scratch_directory() {
  // An array, not a pointer to the literal, since mkdtemp writes the chosen name over the X's.
  char pattern[] = "/tmp/kestrovan-pty.XXXXXX";
  if (!mkdtemp(pattern)) fail("mkdtemp");
  path_ = pattern;
}

scratch_directory::~scratch_directory() {
  // With an error code given, a failed removal is passed over instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestrovan::pty
