/*
 * Range-checks a colour number before packing it on black: 20 becomes 84h, blinking red.
 */
#include "console/colour.hpp"

namespace kestrovan {

attribute colour_attribute(int colour_number, call_site where) {
  if (colour_number < 0 || colour_number >= 2 * blinking) raise_fatal_error(error_number::illegal_function_call, where);
  return attribute_of(colour_number, black);
}

}  // namespace kestrovan
