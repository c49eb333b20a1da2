#include "platform/posix/display.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/posix/session.hpp"
#include "platform/posix/write_all.hpp"

namespace kestrovan {
namespace {

// What the buffer always has room for once it is written out: the short
// sequences of the report and the hand-back, which must not allocate.
constexpr std::size_t kept_room = 64;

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

namespace {

bool starts_with(const char* text, std::string_view start) noexcept {
  return text && std::string_view(text).starts_with(start);
}

// COLORTERM is passed on to programs inside a terminal multiplexer or a
// terminal started from one that sets it, whatever they can show: GNU screen
// (STY, or a TERM of screen without tmux, which sets TMUX) and the terminals
// that take no 24-bit colour show nothing at all of it.
bool shows_24_bit_colour() noexcept {
  if (std::getenv("STY")) return false;
  const char* name = std::getenv("TERM");
  if (starts_with(name, "screen") && !std::getenv("TMUX")) return false;
  if (starts_with(name, "Eterm") || starts_with(name, "mlterm") || std::getenv("MLTERM")) return false;
  return true;
}

}  // namespace

colour_depth colour_depth_of_environment() noexcept {
  // https://no-color.org: an empty value asks for nothing.
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour && *no_colour) return colour_depth::none;
  const char* announced = std::getenv("COLORTERM");
  if (announced && (std::strcmp(announced, "truecolor") == 0 || std::strcmp(announced, "24bit") == 0) &&
      shows_24_bit_colour())
    return colour_depth::true_colour;
  return colour_depth::ansi;
}

void append_attribute(std::string& out, attribute colour, colour_depth depth) {
  if (depth == colour_depth::none) {
    out += "\033[0m";
    return;
  }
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
      continues_seen_(continue_count()),
      pending_(take_sequence(size.height)) {
  pending_.reserve(kept_room);
}

std::optional<cursor_position> terminal::cursor_to_start() noexcept {
  const cursor_query said = ask_cursor_position(fd_);
  if (said.typed_ahead) {
    // The keys typed ahead may stand on the screen where the terminal echoed
    // them, after its cursor, wherever that is: the output starts on a line
    // of its own below them, and goes on from there with line ends only, as
    // plain text does. No scroll region: a line end on the bottom row
    // scrolls the whole screen, as the shell's own output does.
    relative_ = true;
    pending_ = "\r\n";
    pending_ += relative_take_sequence;
    hold_screen(fd_, relative_take_sequence, hand_back_sequence);
    cursor_found({1, 1});
    return cursor_position{1, 1};
  }
  const cursor_position found =
      !said.position ? cursor_position{size_.height, 1}
                     : cursor_position{said.position->row < size_.height ? said.position->row : size_.height,
                                       said.position->column < size_.width ? said.position->column : size_.width};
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
  if (depth_ == colour_depth::none) {
    use_default_colours();
    return;
  }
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
  if (relative_) {
    // A row that comes in comes in the terminal's own colours.
    use_default_colours();
    pending_ += "\r\n";
    if (!scrolled) ++row_;  // rows as the screen counts them, never placed
    column_ = 1;
    wrap_pending_ = false;
    return;
  }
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

void terminal::append_kept(std::string_view bytes) noexcept {
  if (bytes.size() > pending_.capacity() - pending_.size()) {
    flush();
    if (bytes.size() > pending_.capacity()) {
      write_all(fd_, bytes);
      return;
    }
  }
  pending_.append(bytes);
}

void terminal::use_default_colours() noexcept {
  if (attribute_ == -2) return;
  append_kept("\033[0m");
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

void terminal::show_handed_back(int row, int first_column, int last_column) {
  if (relative_) return;  // every row came in in the terminal's own colours
  if (last_column >= size_.width) {
    erase_at(row, first_column, "\033[K");
    return;
  }
  std::string erase = "\033[";
  append_number(erase, last_column - first_column + 1);
  erase += 'X';
  erase_at(row, first_column, erase);
}

void terminal::show_handed_back_to_end(int row, int column) {
  if (!relative_) erase_at(row, column, "\033[J");
}

void terminal::begin_operation() noexcept {
  const int continues = continue_count();
  if (continues == continues_seen_) return;
  continues_seen_ = continues;
  attribute_ = -1;
}

void terminal::flush() noexcept {
  write_all(fd_, pending_);
  pending_.clear();
}

void terminal::abandon_output() noexcept {
  if (handed_back_) return;
  use_default_colours();
  flush();
}

void terminal::hand_back() noexcept {
  if (handed_back_) return;
  handed_back_ = true;
  // Before the bytes go out: a stop after them must not take the screen
  // again, and one before them hands it back as they would.
  screen_handed_back();
  // The cursor is saved and restored around the scroll region reset, which
  // homes it: it stays after the last text, whoever wrote that.
  append_kept(hand_back_sequence);
  flush();
}

}  // namespace kestrovan
