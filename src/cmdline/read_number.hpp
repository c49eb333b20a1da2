#pragma once

#include <string_view>

#include "errors/fatal_error.hpp"

namespace kestrovan {

// Reads a parameter text as a number. A pure function of the text; no
// allocation, no locale.
//
// Blanks are space, tab, LF and CR; lower-case letters count as upper case.
// Leading blanks are skipped, then:
//
// - A decimal number: a sign, digits with at most one ".", then optionally
//   "E" or "D", a sign and exponent digits ("1E" and "1E+" have exponent 0).
//   "E" and "D" start an exponent only after a mantissa digit: "E5%" and
//   ".E5%" hold no number and read as 0.
//   Blanks are skipped anywhere in it ("1 2 3" is 123) and before its suffix.
//   It ends at the first character that does not fit; the rest is ignored.
//   Of the digits from the first non-zero one on, the first 18 are used and
//   the rest dropped, not rounded (dropped digits before the point still
//   count for the magnitude). That value times 10^exponent is rounded to the
//   nearest double, ties to even. A magnitude of (2 - 2^-53) × 2^1023 or more
//   raises "Overflow", whatever the size of the exponent text; a magnitude too
//   small for a double gives the nearest subnormal or +0, without an error.
//
// - A radix number after "&": "&H" hexadecimal, "&O" or a bare "&" octal.
//   Nothing is skipped from the "&" on; one sign may follow the prefix. The
//   digits are gathered into an unsigned 32-bit number, which wraps modulo
//   2^32 when the digits amount to 2^32 or more (only the low 32 bits count:
//   "&H1FFFFFFFF" reads as -1). "-" negates modulo 2^32 and the result is a
//   signed 32-bit integer; without "-", a number of at most 65535 that is not
//   followed directly by "&" is a signed 16-bit integer ("&HFFFF" is -1,
//   "&HFFFF&" 65535). A prefix without digits gives 0. Radix numbers never
//   overflow.
//
// - The type suffix: the first character after the number (after blanks for
//   a decimal number, right after the digits for a radix number). "!" and "#"
//   change nothing. "&" requires a whole number, with at least one digit, no
//   point and no exponent letter, whose digits amount to at most 2147483647
//   (2147483648 with "-"); "%" requires that too and a value in -32768..32767
//   (for a radix number the value as read above). Otherwise the reading
//   raises "Type mismatch", and this test comes before the overflow test.
//   A radix number of 2^32 or more thus always fails with "%" or "&".
//
// A text that holds no number (empty, blanks, a sign or a point alone, a
// letter first) reads as 0. The result is never negative zero.
// "Overflow" and "Type mismatch" are raised as fatal errors at `where`.
double read_number(std::string_view text, call_site where);

}  // namespace kestrovan
