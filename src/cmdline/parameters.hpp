#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrovan {

// The longest command tail the program takes: what a DOS command line holds.
inline constexpr std::size_t command_tail_limit = 126;

// The command tail rebuilt from the arguments after the program's name,
// joined by single spaces. Empty when there are none.
std::string command_tail(int argc, const char* const* argv);

// The command tail up to its first CR or NUL, with its leading spaces (only
// spaces) dropped and a-z in upper case; every other byte is kept, tabs,
// bytes 80h-FFh and trailing spaces included.
std::string command_line_text(std::string_view command_tail);

struct parameters {
  std::string mode_parameter;         // 0 to 3 characters, no space
  std::string maximum_fighter_count;  // everything after the first "M:"
};

// Cuts the two parameter texts out of the command-line text of the tail: the
// mode parameter is the text from position 3 up to the first space, at most
// three characters; the maximum fighter count text is everything after the
// first "M:" to the end, trailing spaces and later words included.
//
// Refuses (nullopt) a command line without "M:", and a tail whose part up to
// its first CR or NUL is longer than command_tail_limit (126 characters,
// counting leading spaces). No DOS command line could have held such a tail,
// and cutting it instead could silently change a parameter ("M:500" cut to
// "M:5"). The caller reports both refusals alike.
std::optional<parameters> take_parameters(std::string_view command_tail);

}  // namespace kestrovan
