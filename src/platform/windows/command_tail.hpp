#pragma once

#include <string>

namespace kestrovan {

// One argument of the command line, in wide characters as the system holds
// it, in UTF-8 (command_tail.cpp); a lone surrogate, which no character is,
// becomes U+FFFD.
std::string utf8_of(const wchar_t* argument);

}  // namespace kestrovan
