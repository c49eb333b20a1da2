#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrovan {

// The longest command tail the program takes, as DOS hands it over.
inline constexpr std::size_t command_tail_limit = 126;

// The command tail rebuilt from the arguments: joined by single spaces, cut at
// the first carriage return. Empty when there are no arguments.
std::string command_tail(int argc, const char* const* argv);

// The command tail with its leading spaces dropped and a-z in upper case.
std::string command_line_text(std::string_view command_tail);

struct parameters {
  std::string mode_parameter;         // 0 to 3 characters, no space
  std::string maximum_fighter_count;  // everything after the first "M:"
};

// Cuts the two parameter texts out of the command tail. Refuses (nullopt) a
// command line without "M:" and a tail longer than command_tail_limit, which
// no DOS command line could have held.
std::optional<parameters> take_parameters(std::string_view command_tail);

}  // namespace kestrovan
