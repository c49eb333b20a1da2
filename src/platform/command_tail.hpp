#pragma once

#include <string>

namespace kestrovan {

// The command tail of this run: its arguments after the program's name,
// joined as command_tail joins them, in the bytes that the characters typed
// are on every platform. On POSIX those are the bytes that the system hands
// over (posix/command_tail.cpp). On Windows the command line is taken as the
// system holds it, in wide characters, split by the C runtime's rules, and
// each argument is turned into UTF-8 (windows/command_tail.cpp): a character
// that the code page lacks is not mapped to a look-alike (a fullwidth digit
// to a digit, a fullwidth quotation mark to a real one).
std::string program_command_tail(int argc, char** argv);

}  // namespace kestrovan
