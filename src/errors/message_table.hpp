#pragma once

#include <string_view>

namespace kestrovan {

// The message text of an error number; "Unprintable error" for a number
// without a row of its own.
std::string_view message_text(int error_number) noexcept;

}  // namespace kestrovan
