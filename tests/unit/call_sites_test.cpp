// The run's table of call sites: the addresses that reports have always
// shown, the manual page's list of them, and the sites that a run passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "deployment_run.hpp"
#include "errors/fatal_report.hpp"
#include "recording_console.hpp"
#include "scratch_directory.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

struct site_row {
  call_site site;
  std::uint16_t address;  // the second group of the address in a report
  std::string step;       // what failed there, as the manual page says; empty: no report can name the site
};

// Every call site of the run. The addresses are written out here rather than
// taken from the table: they are those of the reports of every release, and
// an operator's kept report must go on naming the same step.
const site_row site_rows[] = {
    {call_site::colour_of_the_refusal, 0x0056, ""},
    {call_site::colour_of_the_title, 0x0020, ""},
    {call_site::colour_of_the_bar, 0x0023, ""},
    {call_site::colour_of_the_copyright, 0x0025, ""},
    {call_site::colour_of_the_donation_line, 0x0027, ""},
    {call_site::reading_the_clock_before_the_search, 0x005E, "reading the clock before the search"},
    {call_site::colour_of_the_opening_line, 0x005F, ""},
    {call_site::colour_for_the_search, 0x0061, ""},
    {call_site::opening_the_data_file, 0x0036, "opening the data file"},
    {call_site::reading_the_drawn_record, 0x0037, "reading the drawn sector's record"},
    {call_site::locking_and_reading_again, 0x003A, "locking the data file and reading the record again"},
    {call_site::closing_after_an_occupied_sector, 0x003D, "closing the data file after an occupied sector"},
    {call_site::finding_no_free_sector, 0x0040, "the search: no sector is free of fighters"},
    {call_site::colour_of_the_sector_line, 0x0065, ""},
    {call_site::reading_the_clock_before_the_fighter_count, 0x0067, "reading the clock before the fighter count"},
    {call_site::reading_the_maximum_fighter_count, 0x006A, "reading the maximum fighter count"},
    {call_site::converting_the_fighter_count, 0x006B, "fitting the fighter count into 16 bits"},
    {call_site::colour_of_the_fighter_line, 0x006D, ""},
    {call_site::reading_the_mode_parameter, 0x006F, "reading the mode"},
    {call_site::converting_the_fighter_mode, 0x0070, "fitting the formation code into 16 bits"},
    {call_site::colour_of_the_formation_line, 0x0078, ""},
    {call_site::writing_the_sector_record, 0x007C, "writing the sector record"},
    {call_site::closing_the_data_file, 0x007D, "closing the data file after the write"},
    {call_site::colour_of_the_done_line, 0x007F, ""},
};

TEST(CallSites, KeepTheAddressesOfEveryRelease) {
  std::set<std::uint16_t> addresses{static_cast<std::uint16_t>(test_support::test_site)};
  for (const auto& [site, address, step] : site_rows) {
    EXPECT_EQ(location_of(site), (error_location{0x1A5C, address})) << step;
    EXPECT_TRUE(addresses.insert(address).second) << std::hex << address << " is the address of two sites";
  }
}

// The manual page's table, "1A5C:XXXX" on one line and the step on the next.
std::map<std::string, std::string> manual_steps() {
  std::ifstream manual(KESTROVAN_MANUAL);
  EXPECT_TRUE(manual) << KESTROVAN_MANUAL;
  std::map<std::string, std::string> steps;
  std::string previous;
  for (std::string line; std::getline(manual, line); previous = line) {
    if (previous.size() == 9 && previous.starts_with("1A5C:")) steps[previous] = line;
  }
  return steps;
}

TEST(CallSites, TheManualPageListsEverySiteThatAReportCanName) {
  std::map<std::string, std::string> expected;
  for (const auto& [site, address, step] : site_rows) {
    if (!step.empty()) expected[std::string(location_text(location_of(site)).view())] = step;
  }
  EXPECT_EQ(manual_steps(), expected);
}

std::optional<time_of_day> noon() noexcept { return time_of_day{12, 0, 0, 0}; }

// The run's colours are all in range, so no report names these sites; each
// call has its own all the same. (Those that the run sets while it holds the
// run lock are set again when their lines are shown.)
TEST(CallSites, EachColourOfARunIsSetAtASiteOfItsOwn) {
  using enum call_site;
  const struct {
    const char* command_tail;
    std::vector<call_site> sites;
  } runs[] = {
      {"X:1", {colour_of_the_refusal}},
      {"X:1 M:500",
       {colour_of_the_title, colour_of_the_bar, colour_of_the_copyright, colour_of_the_donation_line,
        colour_of_the_opening_line, colour_for_the_search, colour_of_the_sector_line, colour_of_the_fighter_line,
        colour_of_the_formation_line, colour_of_the_done_line}},
  };
  for (const auto& run : runs) {
    test_support::scratch_directory directory;
    test_support::recording_console console;
    sector_file file;
    deployment_run(run.command_tail, {console, file, noon});
    std::vector<call_site> first_set;
    for (const call_site site : console.colour_sites) {
      if (std::find(first_set.begin(), first_set.end(), site) == first_set.end()) first_set.push_back(site);
    }
    EXPECT_EQ(first_set, run.sites) << run.command_tail;
  }
}

}  // namespace
}  // namespace kestrovan
