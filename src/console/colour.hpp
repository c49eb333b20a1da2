#pragma once

#include <cstdint>

#include "errors/fatal_error.hpp"

namespace kestrovan {

// The colour model of the console: the colour numbers of the CGA text
// palette, 0..15, and 16..31 for the same colours blinking.
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int green = 2;
inline constexpr int cyan = 3;
inline constexpr int red = 4;
inline constexpr int magenta = 5;
inline constexpr int brown = 6;
inline constexpr int light_grey = 7;
inline constexpr int dark_grey = 8;
inline constexpr int light_blue = 9;
inline constexpr int light_green = 10;
inline constexpr int light_cyan = 11;
inline constexpr int light_red = 12;
inline constexpr int light_magenta = 13;
inline constexpr int yellow = 14;
inline constexpr int white = 15;
inline constexpr int blinking = 16;

// The standard text attribute of a cell: foreground in bits 0-3, background
// in bits 4-6, blink in bit 7.
using attribute = std::uint8_t;

// The attribute of a colour number (0-15 plain, 16-31 blinking) on a
// background (only its bits 0-2 count).
constexpr attribute attribute_of(int foreground_colour, int background_colour) noexcept {
  return static_cast<attribute>((foreground_colour >= blinking ? 0x80 : 0) + 16 * (background_colour % 8) +
                                foreground_colour % 16);
}

inline constexpr attribute light_grey_on_black = attribute_of(light_grey, black);

// What set_colour makes of a colour number: its attribute on the background
// the run always has (black). A number outside 0..31 is "Illegal function
// call", raised at `where`.
attribute colour_attribute(int colour_number, call_site where);

}  // namespace kestrovan
