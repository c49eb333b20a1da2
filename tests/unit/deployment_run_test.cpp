// Whole runs in-process, each run of tests/data/transcripts.txt at its
// clock with its command line: every text that it shows, in its colour and
// with or without a line end, and how it ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "deployment_run.hpp"
#include "recording_console.hpp"
#include "scratch_directory.hpp"
#include "transcripts.hpp"

namespace kestrovan {
namespace {

using test_support::run_transcript;

time_of_day clock_of_the_run{};
std::optional<time_of_day> stopped_clock() noexcept { return clock_of_the_run; }

// A data file of 1000 sectors, all free but those that hold one fighter.
test_support::bytes universe_occupied_at(const std::vector<std::int32_t>& occupied) {
  test_support::bytes content(static_cast<std::size_t>(record_offset(1000)) + sector_record::size, 0);
  for (const std::int32_t sector : occupied) {
    content[static_cast<std::size_t>(record_offset(sector)) + sector_record::fighter_count_offset] = 1;
  }
  return content;
}

TEST(DeploymentRun, ShowsWhatTheTranscriptOfEachRunHolds) {
  const auto& runs = test_support::transcripts().runs;
  ASSERT_GE(runs.size(), 3u);
  for (const run_transcript& run : runs) {
    SCOPED_TRACE(run.name);
    test_support::scratch_directory directory;
    if (!run.occupied.empty()) test_support::write_file("twdata.dat", universe_occupied_at(run.occupied));
    clock_of_the_run = run.clock;
    test_support::recording_console console;
    sector_file file;
    const int status = deployment_run(run.command_tail, {console, file, stopped_clock});

    EXPECT_EQ(console.shown, run.shown);
    // A refused command line shows no banner and leaves the screen as it was.
    EXPECT_EQ(status, run.shows_banner ? exit_normal : exit_refused);
    EXPECT_EQ(console.screen_clears, run.shows_banner ? 1 : 0);
    EXPECT_EQ(console.abandoned, 0);
  }
}

}  // namespace
}  // namespace kestrovan
