#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/text_console.hpp"
#include "errors/fatal_error.hpp"
#include "gamedata/sector_file.hpp"
#include "platform/clock.hpp"
#include "random.hpp"

namespace kestrovan {

// The call sites of the run, in the order that the run reaches them. A fatal
// error raised at one is reported at the address 1A5C:XXXX, XXXX its number
// here. The numbers stay from one release to the next, so that a report
// that an operator kept names the same call; they follow no line of the
// code. A new call site takes a number that no other has. The manual page
// lists the sites that a report can name: not the colours, which the run
// passes only in range.
enum class call_site : std::uint16_t {
  colour_of_the_refusal = 0x0056,
  // The banner.
  colour_of_the_title = 0x0020,
  colour_of_the_bar = 0x0023,
  colour_of_the_copyright = 0x0025,
  colour_of_the_donation_line = 0x0027,
  // The clock read for the first seed.
  reading_the_clock_before_the_search = 0x005E,
  colour_of_the_opening_line = 0x005F,
  colour_for_the_search = 0x0061,
  // Each try of the search.
  opening_the_data_file = 0x0036,
  reading_the_drawn_record = 0x0037,
  locking_and_reading_again = 0x003A,
  closing_after_an_occupied_sector = 0x003D,
  finding_no_free_sector = 0x0040,
  colour_of_the_sector_line = 0x0065,
  // The clock read for the second seed.
  reading_the_clock_before_the_fighter_count = 0x0067,
  // The parameters read as numbers, and the values taken from them.
  reading_the_maximum_fighter_count = 0x006A,
  converting_the_fighter_count = 0x006B,
  colour_of_the_fighter_line = 0x006D,
  reading_the_mode_parameter = 0x006F,
  converting_the_fighter_mode = 0x0070,
  colour_of_the_formation_line = 0x0078,
  // The record written back.
  writing_the_sector_record = 0x007C,
  closing_the_data_file = 0x007D,
  colour_of_the_done_line = 0x007F,
};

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
