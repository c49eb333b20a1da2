#pragma once

#include <source_location>
#include <string_view>

namespace kestrovan {

// Reads a parameter text as a number: a decimal number (sign, digits with at
// most one point, an exponent after E or D; blanks skipped throughout) or a
// radix number after "&" ("&H" hexadecimal, "&O" or "&" octal), with an
// optional type suffix ! # % &. A text that holds no number reads as +0.
// Raises "Overflow" for a value beyond the double range and "Type mismatch"
// for a % or & suffix that the number does not fit, at `where`.
double read_number(std::string_view text,
                   const std::source_location& where = std::source_location::current());

}  // namespace kestrovan
