// Renders one run of Kestrovan as an SVG picture of the terminal it ran in:
// the program runs in an 80x25 pseudo-terminal driven by libvterm, with the
// clock frozen, and the picture is drawn from the emulator's cells (their
// characters, colours and blink) and its cursor. The same program and the
// same emulator give the same bytes on every run.
//
//   kestrovan_render_run PROGRAM FAKETIME_LIBRARY SVG_FILE

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/vterm_session.hpp"

namespace kestrovan::pty {
namespace {

constexpr int width = 80;
constexpr int height = 25;
constexpr int cell_width = 9;    // pixels; the text is fitted to it
constexpr int cell_height = 18;
constexpr int font_size = 15;
constexpr int baseline = 14;     // from the top of a cell
constexpr int margin = 12;
constexpr unsigned page_colour = 0x000000;
// The terminal's own colours: light grey on black, the colours of a text
// screen, in which the shell goes on after the run.
constexpr default_colours terminal_colours = {0xE0E0E0, page_colour};

const char* const command = "kestrovan X:1 M:500";

std::string colour_text(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

std::string escaped(char32_t character) {
  switch (character) {
    case U'&': return "&amp;";
    case U'<': return "&lt;";
    case U'>': return "&gt;";
    default: break;
  }
  if (character >= 0x20 && character < 0x7F) return std::string(1, static_cast<char>(character));
  return "&#x" + [&] {
    std::ostringstream hex;
    hex << std::hex << static_cast<unsigned>(character);
    return hex.str();
  }() + ";";
}

int x_of(int column) { return margin + (column - 1) * cell_width; }
int y_of(int row) { return margin + (row - 1) * cell_height; }

// One row's cells drawn as runs of text in the same colour and blink; blank
// cells at either end of a run are left out, backgrounds other than the
// page's drawn beneath.
void draw_row(const vterm_session& terminal, int row, std::ostream& svg) {
  for (int column = 1; column <= terminal.width();) {
    const screen_cell first = terminal.cell(row, column);
    int end = column + 1;
    while (end <= terminal.width() && terminal.cell(row, end).background_rgb == first.background_rgb) ++end;
    if (first.background_rgb != page_colour) {
      svg << "<rect x=\"" << x_of(column) << "\" y=\"" << y_of(row) << "\" width=\"" << (end - column) * cell_width
          << "\" height=\"" << cell_height << "\" fill=\"" << colour_text(first.background_rgb) << "\"/>\n";
    }
    column = end;
  }
  for (int column = 1; column <= terminal.width();) {
    const screen_cell first = terminal.cell(row, column);
    if (first.character == U' ') {
      ++column;
      continue;
    }
    std::string text;
    int end = column;
    int last = column;  // the run's last cell that is not blank
    for (; end <= terminal.width(); ++end) {
      const screen_cell c = terminal.cell(row, end);
      if (c.foreground_rgb != first.foreground_rgb || c.blink != first.blink) break;
      text += escaped(c.character);
      if (c.character != U' ') last = end;
    }
    text.resize(text.find_last_not_of(' ') + 1);
    const int cells = last - column + 1;
    svg << "<text x=\"" << x_of(column) << "\" y=\"" << y_of(row) + baseline << "\" fill=\""
        << colour_text(first.foreground_rgb) << "\"";
    if (cells > 1) svg << " textLength=\"" << cells * cell_width << "\"";
    svg << ">" << text;
    if (first.blink) {
      svg << "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"1s\" calcMode=\"discrete\""
             " repeatCount=\"indefinite\"/>";
    }
    svg << "</text>\n";
    column = end;
  }
}

std::string picture(const vterm_session& terminal) {
  const int picture_width = 2 * margin + terminal.width() * cell_width;
  const int picture_height = 2 * margin + terminal.height() * cell_height;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture_width << "\" height=\"" << picture_height
      << "\" viewBox=\"0 0 " << picture_width << " " << picture_height << "\" xml:space=\"preserve\""
      << " font-family=\"DejaVu Sans Mono,Menlo,Consolas,monospace\" font-size=\"" << font_size << "\">\n"
      << "<title>" << command << " in an " << terminal.width() << "x" << terminal.height() << " terminal</title>\n"
      << "<style>text{white-space:pre}</style>\n"
      << "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"" << colour_text(page_colour) << "\"/>\n";
  for (int row = 1; row <= terminal.height(); ++row) draw_row(terminal, row, svg);
  if (terminal.cursor_visible()) {
    const int row = terminal.cursor_row();
    const int column = terminal.cursor_column();
    svg << "<rect x=\"" << x_of(column) << "\" y=\"" << y_of(row) + cell_height - 3 << "\" width=\"" << cell_width
        << "\" height=\"3\" fill=\"" << colour_text(terminal.cell(row, column).foreground_rgb) << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace
}  // namespace kestrovan::pty

int main(int argc, char** argv) {
  using namespace kestrovan::pty;
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " PROGRAM FAKETIME_LIBRARY SVG_FILE\n";
    return 2;
  }
  try {
    scratch_directory game;
    vterm_session terminal(width, height, terminal_colours);
    // The shell's prompt and the command, as a terminal has them before the run.
    terminal.feed(std::string("$ ") + command + "\r\n");
    run_options options;
    // The program runs in the game directory: its path is made absolute.
    options.arguments = {std::filesystem::absolute(argv[1]).string(), "X:1", "M:500"};
    // 12:00:00.00 (faketime passes the fraction through a float, hence the
    // middle of the hundredth): sector 551 and 233 fighters on a missing file.
    options.environment = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC", "FAKETIME=2026-12-20 12:00:00.005",
                           "LD_PRELOAD=" + std::filesystem::absolute(argv[2]).string()};
    options.directory = game.path();
    const int status = terminal.run(options);
    if (status != 0) {
      std::cerr << argv[0] << ": the run ended with wait status " << status << "\n";
      return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << picture(terminal);
    out.close();
    if (!out) {
      std::cerr << argv[0] << ": cannot write " << argv[3] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
