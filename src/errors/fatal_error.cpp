#include "errors/fatal_error.hpp"

#include <string>

#include "errors/message_table.hpp"

namespace kestrovan {

fatal_error::fatal_error(int error_number, error_location location)
    : std::runtime_error(std::string(message_text(error_number))),
      error_number_(error_number),
      location_(location) {}

void raise_fatal_error(int error_number, const std::source_location& where) {
  throw fatal_error(error_number, location_of(where));
}

}  // namespace kestrovan
