/*
 * Looks up the message only when what() is called, so throwing carries just number and location.
 */
#include "errors/fatal_error.hpp"

#include "errors/message_table.hpp"

namespace kestrovan {

const char* fatal_error::what() const noexcept { return message_text(error_number_).data(); }

void raise_fatal_error(error_number number, call_site where) {
  throw fatal_error(number, location_of(where));
}

}  // namespace kestrovan
