#include "platform/posix/display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/posix/session.hpp"
#include "platform/posix/write_all.hpp"

namespace kestrovan {
namespace {

void append_number(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

termios quiet_modes(termios modes) noexcept {
  modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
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

std::string terminal::take_sequence(int height) {
  // Setting the scroll region homes the cursor: keep it where it is.
  std::string take = "\033[?25l\0337\033[1;";
  append_number(take, height - 1);
  take += "r\0338";
  return take;
}

terminal::terminal(int fd, terminal_size size, cursor_position cursor, colour_depth depth)
    : fd_(fd),
      size_(size),
      depth_(depth),
      row_(cursor.row),
      column_(cursor.column),
      pending_(take_sequence(size.height)) {}

std::optional<cursor_position> ask_cursor_position(const terminal_session& session, int output_fd) noexcept {
  // The keyboard side of the terminal: standard input when it is a
  // terminal, else the controlling terminal.
  int input_fd = STDIN_FILENO;
  int opened = -1;
  if (!isatty(input_fd)) {
    opened = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return std::nullopt;
    input_fd = opened;
  }
  std::optional<cursor_position> found;
  {
    changed_modes quiet(session, input_fd, quiet_modes);
    if (quiet.in_force()) {
      tcflush(input_fd, TCIFLUSH);
      write_all(output_fd, "\033[6n\033[c");
      found = read_cursor_position(input_fd);
    }
  }
  if (opened >= 0) ::close(opened);
  return found;
}

std::optional<cursor_position> terminal::cursor_to_start(const terminal_session& session) noexcept {
  const std::optional<cursor_position> said = ask_cursor_position(session, fd_);
  const cursor_position found = !said ? cursor_position{size_.height, 1}
                                      : cursor_position{said->row < size_.height ? said->row : size_.height,
                                                        said->column < size_.width ? said->column : size_.width};
  cursor_found(found);
  return found;
}

void terminal::cursor_found(cursor_position cursor) noexcept {
  row_ = cursor.row;
  column_ = cursor.column;
  wrap_pending_ = false;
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

void terminal::use_default_colours() {
  if (attribute_ == -2) return;
  pending_ += "\033[0m";
  attribute_ = -2;
}

void terminal::erase_at(int row, int column, std::string_view erase) {
  // The erasing sequences blank in the colours in use and leave the cursor
  // where it is.
  use_default_colours();
  if (row == row_ && column == column_ && !wrap_pending_) {
    pending_ += erase;
    return;
  }
  // Elsewhere the cursor is saved, moved there and restored, so that it
  // stays where the run left it.
  pending_ += "\0337\033[";
  append_number(pending_, row);
  pending_ += ';';
  append_number(pending_, column);
  pending_ += 'H';
  pending_ += erase;
  pending_ += "\0338";
}

void terminal::show_given_back(int row, int first_column, int last_column) {
  if (last_column >= size_.width) {
    erase_at(row, first_column, "\033[K");
    return;
  }
  std::string erase = "\033[";
  append_number(erase, last_column - first_column + 1);
  erase += 'X';
  erase_at(row, first_column, erase);
}

void terminal::show_given_back_to_end(int row, int column) { erase_at(row, column, "\033[J"); }

void terminal::flush() noexcept {
  write_all(fd_, pending_);
  pending_.clear();
}

void terminal::abandon_output() noexcept {
  if (handed_back_) return;
  // Written apart from what is pending, as the hand-back is: no memory needed.
  flush();
  if (attribute_ != -2) write_all(fd_, "\033[0m");
  attribute_ = -2;
}

void terminal::hand_back() noexcept {
  if (handed_back_) return;
  handed_back_ = true;
  // The cursor is saved and restored around the scroll region reset, which
  // homes it: it stays after the last text, whoever wrote that. Written
  // apart from what is pending (normally nothing), so that the hand-back
  // needs no memory.
  flush();
  write_all(fd_, restore_sequence);
}

}  // namespace kestrovan
