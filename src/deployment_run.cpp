#include "deployment_run.hpp"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "cmdline/parameters.hpp"
#include "cmdline/read_number.hpp"
#include "console/colour.hpp"
#include "console/deferred_console.hpp"
#include "errors/fatal_error.hpp"
#include "numbers.hpp"

namespace kestrovan {

// Every call that can fail names its own call site (deployment_run.hpp): a
// failure is reported at that site's address, wherever the call stands.

namespace {

constexpr int blinking_light_red = blinking + light_red;

constexpr std::int32_t sector_count = 1000;
constexpr std::int16_t federation_owner = 152;

void show_banner(text_console& console) {
  console.set_colour(light_red, call_site::colour_of_the_title);
  console.show_line("Kestrovan v1.00 - A TW2002 Kestrovan Generator.");
  console.show_text("Tarnwick Support BBS: 555-0142 ");
  console.set_colour(dark_grey, call_site::colour_of_the_bar);
  console.show_text("|");
  console.set_colour(light_magenta, call_site::colour_of_the_copyright);
  console.show_line(" (c) 2026 the Kestrovan developers");
  console.set_colour(light_red, call_site::colour_of_the_donation_line);
  console.show_line("If you find this program useful, please make a donation to the author.");
  console.show_line("");
}

// Draws sectors until one whose record holds no fighters; returns it with its
// record read and the file left open and locked, so that runs side by side
// never take the same sector. Every sector seen occupied is counted, so a
// universe with no free sector ends instead of drawing forever.
std::int32_t sector_search(random_source& random, sector_file& file, sector_record& record) {
  std::bitset<sector_count + 1> seen_occupied;
  std::size_t occupied = 0;
  for (;;) {
    auto sector = static_cast<std::int32_t>(round_down(random.next_random_value() * 1001.0));
    if (sector == 0) sector = 500;
    file.open(call_site::opening_the_data_file);
    file.read_record(sector, record, call_site::reading_the_drawn_record);
    if (record.fighter_count() == 0) {
      // Another run may have taken it since: read it again, the others kept out.
      file.lock_and_read_record(sector, record, call_site::locking_and_reading_again);
      if (record.fighter_count() == 0) return sector;
    }
    file.close(call_site::closing_after_an_occupied_sector);
    if (!seen_occupied[static_cast<std::size_t>(sector)]) {
      seen_occupied.set(static_cast<std::size_t>(sector));
      if (++occupied == sector_count) {
        raise_fatal_error(error_number::no_free_sector, call_site::finding_no_free_sector);
      }
    }
  }
}

// The time of day for a re-seeding. A clock that cannot be read stops the run
// with "Device unavailable" rather than seed the draws from a time that no
// clock showed.
time_of_day read_clock(const run_environment& environment, call_site where) {
  const std::optional<time_of_day> now = environment.clock();
  if (!now) raise_fatal_error(error_number::device_unavailable, where);
  return *now;
}

std::string formation_name(std::int16_t mode) {
  switch (mode) {
    case 0: return "Defensive";
    case 1: return "Toll";
    case 2: return "Offensive";
    default: return "";
  }
}

}  // namespace

int deployment_run(std::string_view command_tail, run_environment environment) {
  text_console& console = environment.console;
  sector_file& file = environment.file;

  const auto taken = take_parameters(command_tail);
  if (!taken) {
    console.set_colour(blinking_light_red, call_site::colour_of_the_refusal);
    console.show_line("Invalid command line parameters!");
    return exit_refused;
  }

  console.clear_screen();
  show_banner(console);
  random_source random;
  random.reseed_from_time(time_of_day_value(read_clock(environment, call_site::reading_the_clock_before_the_search)));
  console.set_colour(light_cyan, call_site::colour_of_the_opening_line);
  console.show_line("Opening Twdata.Dat for input/output...");
  console.set_colour(cyan, call_site::colour_for_the_search);

  sector_record record;
  // Room for what is kept below, made before the search: its eight
  // operations, and its texts, 118 bytes at most (sector 1000, a count of
  // -32768, a formation named "Defensive").
  deferred_console kept(console, 8, 128);
  const std::int32_t sector = sector_search(random, file, record);
  // From here to the close the run holds the run lock. What it shows
  // meanwhile is kept and shown once the file is closed: other runs never
  // wait on whatever reads this one's output. A failure shows it before its
  // report, as the lock is let go.
  try {
    kept.set_colour(cyan, call_site::colour_of_the_sector_line);
    kept.show_line("Sector " + number_text(sector) + " Targetted for Fighter Toss");
    random.reseed_from_time(
        time_of_day_value(read_clock(environment, call_site::reading_the_clock_before_the_fighter_count)));

    const float v = random.next_random_value();
    const double maximum = read_number(taken->maximum_fighter_count, call_site::reading_the_maximum_fighter_count);
    const std::int16_t fighter_count =
        to_16bit_integer(round_down_product(v, maximum), call_site::converting_the_fighter_count);
    record.set_fighter_count(fighter_count);
    kept.set_colour(light_cyan, call_site::colour_of_the_fighter_line);

    const double mode_number = read_number(taken->mode_parameter, call_site::reading_the_mode_parameter);
    const std::int16_t mode = to_16bit_integer(mode_number, call_site::converting_the_fighter_mode);
    record.set_fighter_mode(mode);
    record.set_sector_note("The Federation Claims this Sector");
    record.set_sector_note_length(sector_record::sector_note_width);

    kept.show_text(number_text(fighter_count) + " ");
    kept.show_text(" Fighters invading sector ");
    kept.show_line(number_text(sector) + " ");
    kept.set_colour(cyan, call_site::colour_of_the_formation_line);
    kept.show_line("Kestrovans engaging " + formation_name(mode) + " Formation.");

    record.set_fighter_owner(federation_owner);
    file.write_record(sector, record, call_site::writing_the_sector_record);
    file.close(call_site::closing_the_data_file);
  } catch (...) {
    file.release();
    kept.show_kept();
    throw;
  }
  kept.show_kept();

  console.set_colour(light_green, call_site::colour_of_the_done_line);
  console.show_line("");
  console.show_line("Done! ");
  return exit_normal;
}

}  // namespace kestrovan
