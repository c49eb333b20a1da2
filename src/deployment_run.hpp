#pragma once

#include <optional>
#include <string_view>

#include "console/text_console.hpp"
#include "gamedata/sector_file.hpp"
#include "random.hpp"

namespace kestrovan {

// Exit statuses of the program.
inline constexpr int exit_normal = 0;
inline constexpr int exit_fatal_error = 1;
inline constexpr int exit_refused = 2;

// What the run needs from outside; main passes the real ones, tests fakes.
struct run_environment {
  text_console& console;
  sector_file& file;
  // Nothing when the clock cannot be read.
  std::optional<time_of_day> (*clock)() noexcept = local_time_of_day;
};

// The whole run, from the command tail to the record written back. Returns
// exit_normal, or exit_refused for a command line that take_parameters
// refuses (no "M:", or longer than a DOS command line holds). Failures leave
// as fatal_error; the file may then still be open.
int deployment_run(std::string_view command_tail, run_environment environment);

}  // namespace kestrovan
