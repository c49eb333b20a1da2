#pragma once

#include <string_view>

#include "errors/error_number.hpp"

namespace kestrovan {

// The message text of an error number; "Unprintable error" for a number
// without a row of its own. A literal: a null character follows the text.
std::string_view message_text(error_number number) noexcept;

}  // namespace kestrovan
