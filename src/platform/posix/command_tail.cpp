/*
 * The arguments need no conversion here, so command_tail joins them directly.
 */
#include "platform/command_tail.hpp"

#include "cmdline/parameters.hpp"

namespace kestrovan {

std::string program_command_tail(int argc, char** argv) { return command_tail(argc, argv); }

}  // namespace kestrovan
