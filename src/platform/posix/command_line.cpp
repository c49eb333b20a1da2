/*
 * Hands argc and argv unchanged to command_tail and returns its string.
 */
#include "platform/command_line.hpp"

#include "command_line/parameters.hpp"

namespace kestrovan {

std::string program_command_tail(int argc, char** argv) { return command_tail(argc, argv); }

}  // namespace kestrovan
