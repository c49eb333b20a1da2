#include "console/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "write_all.hpp"

namespace kestrovan {
namespace {

void append_number(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// CGA colour order to ANSI colour order: CGA 1 is blue, ANSI 1 red.
constexpr int ansi_of_cga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The EGA/VGA default text palette: levels 00, 55, AA and FF, with brown
// (colour 6) at AA5500 instead of dark yellow.
struct rgb {
  int red, green, blue;
};
constexpr rgb vga_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void append_rgb(std::string& out, int selector, rgb colour) {
  append_number(out, selector);
  out += ";2;";
  append_number(out, colour.red);
  out += ';';
  append_number(out, colour.green);
  out += ';';
  append_number(out, colour.blue);
}

}  // namespace

colour_depth colour_depth_of_environment() noexcept {
  const char* announced = std::getenv("COLORTERM");
  if (announced && (std::strcmp(announced, "truecolor") == 0 || std::strcmp(announced, "24bit") == 0))
    return colour_depth::true_colour;
  return colour_depth::ansi;
}

terminal_size find_terminal_size(int fd, terminal_size otherwise) noexcept {
  winsize found{};
  if (ioctl(fd, TIOCGWINSZ, &found) == 0 && found.ws_col > 0 && found.ws_row > 1)
    return {found.ws_col, found.ws_row};
  return otherwise;
}

cursor_answer read_cursor_answer(std::string_view answer) noexcept {
  cursor_answer read;
  // Each answer is ESC [ then parameter bytes, ended by a final byte;
  // anything between answers (keys typed meanwhile) is passed over.
  for (std::size_t at = answer.find("\033["); at != std::string_view::npos; at = answer.find("\033[", at + 1)) {
    std::size_t end = at + 2;
    while (end < answer.size() && answer[end] >= 0x30 && answer[end] <= 0x3F) ++end;
    if (end == answer.size()) break;
    const std::string_view parameters = answer.substr(at + 2, end - at - 2);
    if (answer[end] == 'c' && !parameters.empty() && parameters[0] == '?') {
      read.complete = true;
      break;
    }
    if (answer[end] != 'R') continue;
    int row = 0;
    int column = 0;
    const char* first = parameters.data();
    const char* last = first + parameters.size();
    auto [after_row, row_error] = std::from_chars(first, last, row);
    if (row_error != std::errc{} || after_row == last || *after_row != ';') continue;
    auto [after_column, column_error] = std::from_chars(after_row + 1, last, column);
    if (column_error != std::errc{} || after_column != last || row < 1 || column < 1) continue;
    read.position = cursor_position{row, column};
  }
  return read;
}

void append_attribute(std::string& out, attribute colour, colour_depth depth) {
  const int foreground = colour & 0x0F;
  const int background = (colour >> 4) & 0x07;
  out += "\033[0;";
  if (colour & 0x80) out += "5;";
  if (depth == colour_depth::true_colour) {
    append_rgb(out, 38, vga_palette[foreground]);
    out += ';';
    append_rgb(out, 48, vga_palette[background]);
  } else {
    append_number(out, (foreground < 8 ? 30 : 90) + ansi_of_cga[foreground % 8]);
    out += ';';
    append_number(out, 40 + ansi_of_cga[background]);
  }
  out += 'm';
}

terminal::terminal(int fd, terminal_size size, cursor_position cursor, colour_depth depth)
    : fd_(fd), size_(size), depth_(depth), row_(cursor.row), column_(cursor.column) {
  // Setting the scroll region homes the cursor: keep it where it is.
  pending_ = "\033[?25l\0337\033[1;";
  append_number(pending_, size_.height - 1);
  pending_ += "r\0338";
}

void terminal::place_cursor(int row, int column) {
  if (row == row_ && column == column_ && !wrap_pending_) return;
  pending_ += "\033[";
  append_number(pending_, row);
  pending_ += ';';
  append_number(pending_, column);
  pending_ += 'H';
  row_ = row;
  column_ = column;
  wrap_pending_ = false;
}

void terminal::use_attribute(attribute colour) {
  if (attribute_ == colour) return;
  append_attribute(pending_, colour, depth_);
  attribute_ = colour;
}

void terminal::show_cleared(attribute blank) {
  // Blanks take the colours in use (background colour erase).
  use_attribute(blank);
  pending_ += "\033[2J\033[H";
  row_ = 1;
  column_ = 1;
  wrap_pending_ = false;
}

void terminal::show_cells(int row, int column, std::string_view text, attribute colour) {
  use_attribute(colour);
  place_cursor(row, column);
  pending_ += text;
  column_ += static_cast<int>(text.size());
  if (column_ > size_.width) {
    column_ = size_.width;
    wrap_pending_ = true;
  }
}

void terminal::show_line_end(bool scrolled, attribute blank) {
  const int window_bottom = size_.height - 1;
  if (scrolled) {
    // A line feed on the bottom row of the scroll region scrolls the region,
    // and the new row takes the colours in use.
    use_attribute(blank);
    if (row_ != window_bottom) place_cursor(window_bottom, 1);
  } else {
    ++row_;
  }
  // CR first: it also ends a deferred wrap. The terminal's own output
  // processing may add a CR to the LF; that changes nothing.
  if (scrolled && window_bottom == 1) {
    // Terminals take no scroll region of one row: the line feed would reach
    // the bottom row. Scrolling a window of one row only blanks that row.
    pending_ += "\r\033[2K";
  } else {
    pending_ += "\r\n";
  }
  column_ = 1;
  wrap_pending_ = false;
}

void terminal::show_cursor_placed(int row, int column) { place_cursor(row, column); }

void terminal::flush() noexcept {
  write_all(fd_, pending_);
  pending_.clear();
}

void terminal::abandon_output() noexcept {
  if (handed_back_) return;
  pending_ += "\033[0m";
  attribute_ = -1;
  flush();
}

void terminal::hand_back() noexcept {
  if (handed_back_) return;
  handed_back_ = true;
  // The cursor is saved and restored around the scroll region reset, which
  // homes it: it stays after the last text, whoever wrote that.
  pending_ += restore_sequence;
  flush();
}

namespace {

// What the signal handler needs, set before the handler is installed.
struct signal_restore {
  int output_fd = -1;
  int input_fd = -1;
  bool have_modes = false;
  termios modes{};
  struct sigaction previous_terminate {};
  struct sigaction previous_hang_up {};
  bool terminate_guarded = false;
  bool hang_up_guarded = false;
};
signal_restore restore_on_signal;

extern "C" void end_on_signal(int signal_number) {
  const int saved_errno = errno;
  const std::string_view restore = terminal::restore_sequence;
  write_all(restore_on_signal.output_fd, restore);
  // The modes were changed only while the run had the terminal; a run in the
  // background leaves them to whoever has it now.
  if (restore_on_signal.have_modes && tcgetpgrp(restore_on_signal.input_fd) == getpgrp())
    tcsetattr(restore_on_signal.input_fd, TCSANOW, &restore_on_signal.modes);
  sigaction(signal_number,
            signal_number == SIGTERM ? &restore_on_signal.previous_terminate : &restore_on_signal.previous_hang_up,
            nullptr);
  errno = saved_errno;
  // Blocked until the handler returns, then it ends the program as it would
  // have without the handler.
  raise(signal_number);
}

// Installs end_on_signal for a signal that is not ignored.
bool guard_signal(int signal_number, struct sigaction& previous) noexcept {
  if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
  struct sigaction ending {};
  ending.sa_handler = end_on_signal;
  sigemptyset(&ending.sa_mask);
  sigaddset(&ending.sa_mask, SIGTERM);
  sigaddset(&ending.sa_mask, SIGHUP);
  // Blocked, SIGTTOU cannot stop a run in the background at the terminal
  // while it is ending: the writes go through.
  sigaddset(&ending.sa_mask, SIGTTOU);
  return sigaction(signal_number, &ending, nullptr) == 0;
}

void ignore_signal(int signal_number, struct sigaction& previous) noexcept {
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  sigaction(signal_number, &ignoring, &previous);
}

}  // namespace

interrupt_keys_off::interrupt_keys_off() noexcept {
  ignore_signal(SIGINT, previous_interrupt_);
  ignore_signal(SIGQUIT, previous_quit_);
}

void interrupt_keys_off::release() noexcept {
  if (released_) return;
  released_ = true;
  sigaction(SIGINT, &previous_interrupt_, nullptr);
  sigaction(SIGQUIT, &previous_quit_, nullptr);
}

terminal_guard::terminal_guard(int output_fd) noexcept : output_fd_(output_fd) {
  // The keyboard side of the terminal: standard input when it is a
  // terminal (reading its modes tells), else the controlling terminal.
  if (tcgetattr(STDIN_FILENO, &modes_) == 0) {
    input_fd_ = STDIN_FILENO;
    have_modes_ = true;
  } else {
    input_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    input_opened_ = input_fd_ >= 0;
    have_modes_ = input_opened_ && tcgetattr(input_fd_, &modes_) == 0;
  }

  restore_on_signal.output_fd = output_fd_;
  restore_on_signal.input_fd = input_fd_;
  restore_on_signal.have_modes = have_modes_;
  restore_on_signal.modes = modes_;
  restore_on_signal.terminate_guarded = guard_signal(SIGTERM, restore_on_signal.previous_terminate);
  restore_on_signal.hang_up_guarded = guard_signal(SIGHUP, restore_on_signal.previous_hang_up);
}

std::optional<cursor_position> terminal_guard::ask_cursor_position() noexcept {
  // A run in the background would be stopped by the terminal for changing
  // its modes or reading from it.
  if (!have_modes_ || released_ || tcgetpgrp(input_fd_) != getpgrp()) return std::nullopt;

  termios quiet = modes_;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd_, TCSANOW, &quiet) != 0) return std::nullopt;
  tcflush(input_fd_, TCIFLUSH);
  write_all(output_fd_, "\033[6n\033[c");

  // Read until the end of the answer, or until the terminal has said nothing
  // for half a second. The wait is counted by poll alone, so that a frozen
  // clock cannot make it endless; the number of reads is bounded too.
  char answer[256];
  std::size_t length = 0;
  cursor_answer read;
  pollfd waiting{input_fd_, POLLIN, 0};
  for (int reads = 0; reads < 32 && length < sizeof answer && !read.complete; ++reads) {
    if (poll(&waiting, 1, 500) <= 0) break;
    const ssize_t got = ::read(input_fd_, answer + length, sizeof answer - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
    read = read_cursor_answer({answer, length});
  }
  tcsetattr(input_fd_, TCSANOW, &modes_);
  return read.position;
}

void terminal_guard::release() noexcept {
  if (released_) return;
  released_ = true;
  if (restore_on_signal.terminate_guarded) sigaction(SIGTERM, &restore_on_signal.previous_terminate, nullptr);
  if (restore_on_signal.hang_up_guarded) sigaction(SIGHUP, &restore_on_signal.previous_hang_up, nullptr);
  restore_on_signal.terminate_guarded = restore_on_signal.hang_up_guarded = false;
  interrupt_keys_.release();
  if (input_opened_) ::close(input_fd_);
}

}  // namespace kestrovan
