#include "errors/fatal_error.hpp"

#include <string>

#include "errors/message_table.hpp"

namespace kestrovan {

fatal_error::fatal_error(kestrovan::error_number number, error_location location)
    : std::runtime_error(std::string(message_text(number))),
      error_number_(number),
      location_(location) {}

void raise_fatal_error(error_number number, call_site where) {
  throw fatal_error(number, location_of(where));
}

}  // namespace kestrovan
