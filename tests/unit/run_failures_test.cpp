// Whole deployment runs in-process with a failing file system: every system
// call of a run fails in turn, and the run must end with the call's error,
// at its call site, with the data file as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deployment_run.hpp"
#include "errors/fatal_error.hpp"
#include "errors/message_table.hpp"
#include "failing_file_calls.hpp"
#include "recording_console.hpp"
#include "scratch_directory.hpp"
#include "transcripts.hpp"

namespace kestrovan {
namespace {

using test_support::bytes;
using test_support::call_kind;
using test_support::directory_contents;
using test_support::injected_failure;
using test_support::plan;
using test_support::recorded_call;
using test_support::shown_text;
using test_support::write_file;

using directory_picture = std::map<std::string, bytes>;

std::optional<time_of_day> noon() noexcept { return time_of_day{12, 0, 0, 0}; }

struct run_result {
  std::optional<fatal_error> failure;  // nullopt: the run ended by itself
  test_support::recording_console console;
  std::vector<recorded_call> calls;
  directory_picture contents;
};

// One run of "X:1 M:500" at noon with the failures planned, ended as main
// ends it: a failure releases the file.
run_result run_with(std::vector<injected_failure> failures = {}, std::function<void()> before_lock = {},
                    std::optional<time_of_day> (*clock)() noexcept = noon) {
  run_result result;
  plan.reset(std::move(failures));
  plan.before_lock = std::move(before_lock);
  sector_file file(test_support::failing_file_calls());
  try {
    EXPECT_EQ(deployment_run("X:1 M:500", {result.console, file, clock}), exit_normal);
  } catch (const fatal_error& failure) {
    result.failure = failure;
    file.release();
  }
  result.calls = plan.calls;
  result.contents = directory_contents();
  return result;
}

// A data file of all 1000 sectors with these fighter counts (0 elsewhere).
bytes universe(const std::map<std::int32_t, std::int16_t>& fighter_counts) {
  bytes content = test_support::patterned_bytes(static_cast<std::size_t>(record_offset(1000) + 126));
  for (std::int32_t sector = 1; sector <= 1000; ++sector) {
    const auto found = fighter_counts.find(sector);
    const auto count = static_cast<std::uint16_t>(found == fighter_counts.end() ? 0 : found->second);
    const auto at = static_cast<std::size_t>(record_offset(sector)) + sector_record::fighter_count_offset;
    content[at] = static_cast<std::uint8_t>(count & 0xFF);
    content[at + 1] = static_cast<std::uint8_t>(count >> 8);
  }
  return content;
}

// The operation of the run that made the call, told from the call before it
// (passing over one whose failure loses nothing, which makes no operation of
// its own).
std::string operation_of(const std::vector<recorded_call>& calls, std::size_t i) {
  std::size_t before = i;
  while (before > 0 && test_support::failure_is_harmless(calls[before - 1].kind)) --before;
  const auto previous = [&](call_kind kind) { return before > 0 && calls[before - 1].kind == kind; };
  switch (calls[i].kind) {
    case call_kind::lock: return "lock_and_read_record";
    case call_kind::read:
      if (previous(call_kind::lock) || previous(call_kind::read)) return "lock_and_read_record";
      return "read_record";
    case call_kind::length:
    case call_kind::write: return "write_record";
    case call_kind::close:
      if (previous(call_kind::write)) return "close after the write";
      if (previous(call_kind::read)) return "close of a rejected sector";
      return "open";  // the close of the file just created
    default:
      if (test_support::failure_is_harmless(calls[i].kind)) return operation_of(calls, i + 1);
      return "open";
  }
}

// The first `count` texts of what a run showed.
std::vector<shown_text> first_shown(const std::vector<shown_text>& shown, std::size_t count) {
  return std::vector<shown_text>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(std::min(count, shown.size())));
}

std::size_t banner_size() { return test_support::transcripts().banner.size(); }

// What a run shows before a failure of the operation, of what the same run
// without the failure shows: the banner, up to its line "Opening ...",
// before the write; all but the two lines of the end from the write on.
std::vector<shown_text> shown_before_failing(const std::string& operation, const std::vector<shown_text>& normal) {
  const bool written = operation == "write_record" || operation == "close after the write";
  return first_shown(normal, written ? normal.size() - 2 : banner_size());
}

// Line S for the sector: that of the noon run, for sector 551, with the
// sector's number text instead.
std::string sector_line(std::int32_t sector) {
  std::string line = test_support::transcript("noon").shown.at(banner_size()).text;
  return line.replace(line.find(" 551"), 4, " " + std::to_string(sector));
}

// The call site of the run that calls each operation.
const std::map<std::string, call_site> site_of_operation = {
    {"open", call_site::opening_the_data_file},
    {"read_record", call_site::reading_the_drawn_record},
    {"lock_and_read_record", call_site::locking_and_reading_again},
    {"close of a rejected sector", call_site::closing_after_an_occupied_sector},
    {"write_record", call_site::writing_the_sector_record},
    {"close after the write", call_site::closing_the_data_file},
};

struct scenario {
  std::string name;
  std::map<std::string, bytes> files;
};

void PrintTo(const scenario& data_files, std::ostream* out) { *out << data_files.name; }

class RunFailures : public ::testing::TestWithParam<scenario> {
 protected:
  void SetUp() override {
    lay_out_files();
    before_ = directory_contents();
  }

  // The scenario's files, and nothing else, in the current directory.
  void lay_out_files() const {
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    for (const auto& [name, content] : GetParam().files) write_file(name, content);
  }

  test_support::scratch_directory directory_;
  directory_picture before_;
};

// The 1st, 2nd, 3rd ... call of the run fails with each error in turn.
TEST_P(RunFailures, EveryFailingCallEndsTheRunAtItsCallSiteWithTheFileUntouched) {
  const run_result normal = run_with();
  ASSERT_FALSE(normal.failure);
  const directory_picture after = normal.contents;
  lay_out_files();

  namespace system_error = test_support::system_error;
  struct outcome {
    int error;
    int stored_bytes;  // a write that stores this many bytes and returns the count
    error_number expected;
  };
  const outcome outcomes[] = {
      {system_error::device_error, -1, error_number::device_io_error},
      {system_error::no_memory, -1, error_number::out_of_memory},
      {system_error::too_many_open_files, -1, error_number::path_file_access_error},
      {0, 60, error_number::disk_full},
  };
  std::map<std::string, error_location> location_of_operation;
  for (std::size_t i = 0; i < normal.calls.size(); ++i) {
    const recorded_call& call = normal.calls[i];
    const bool created = std::any_of(normal.calls.begin(), normal.calls.begin() + static_cast<std::ptrdiff_t>(i),
                                     [](const recorded_call& c) { return c.creates; });
    for (const auto& [error, stored_bytes, expected] : outcomes) {
      if (stored_bytes >= 0 && call.kind != call_kind::write) continue;
      SCOPED_TRACE(testing::Message() << "call " << i + 1 << " (" << operation_of(normal.calls, i) << ", "
                                      << static_cast<int>(call.kind) << " " << call.path << "): "
                                      << (error ? "error " + std::to_string(error) : "a short write"));
      const run_result failed = run_with({{call_kind::any, static_cast<int>(i + 1), error, stored_bytes}});

      if (test_support::failure_is_harmless(call.kind)) {
        EXPECT_FALSE(failed.failure);
        EXPECT_EQ(failed.contents, after);
      } else if (!failed.failure) {
        ADD_FAILURE() << "the run ended normally";
      } else {
        EXPECT_EQ(failed.failure->error_number(), expected);
        EXPECT_EQ(std::string(failed.failure->what()), message_text(expected));
        const error_location where = failed.failure->location();
        EXPECT_EQ(where.segment, code_segment);
        const auto [known, inserted] = location_of_operation.emplace(operation_of(normal.calls, i), where);
        EXPECT_EQ(known->second, where) << "one operation, two locations";

        if (call.kind == call_kind::close && i + 1 == normal.calls.size()) {
          EXPECT_EQ(failed.contents, after) << "the write was complete before the close failed";
        } else if (created) {
          const directory_picture created_empty{{"TWDATA.DAT", {}}};
          EXPECT_EQ(failed.contents, created_empty);
        } else {
          EXPECT_EQ(failed.contents, before_);
        }
        // Nothing is shown after the failure.
        EXPECT_EQ(failed.console.shown, shown_before_failing(operation_of(normal.calls, i), normal.console.shown));
      }
      lay_out_files();
    }
  }

  // Each location is that of the call site that called the operation.
  for (const auto& [operation, where] : location_of_operation) {
    EXPECT_EQ(where, location_of(site_of_operation.at(operation))) << operation;
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, RunFailures,
    ::testing::Values(scenario{"NoDataFile", {}},
                      // Sector 551, the first draw at noon, holds -1 fighters.
                      scenario{"SectorOfTheFirstDrawOccupied", {{"twdata.dat", universe({{551, -1}})}}},
                      scenario{"OtherSpelling", {{"TwData.Dat", universe({{551, 12}})}}},
                      // As a run creates it; where names differ by case, the open
                      // is followed by the question whether twdata.dat is there.
                      scenario{"CreatedSpelling", {{"TWDATA.DAT", universe({{551, 12}})}}},
                      scenario{"FileEndingInsideTheRecord",
                               {{"twdata.dat", bytes(static_cast<std::size_t>(record_offset(551) + 40), 0x5A)}}}),
    [](const auto& test_case) { return test_case.param.name; });

class SectorSearch : public ::testing::Test {
 protected:
  void SetUp() override { plan.reset(); }
  test_support::scratch_directory directory_;
};

// Every sector but 7 holds fighters, some of them -1. After the first open,
// a rejected try costs one open, one read and one close; the accepted one
// adds the lock, the read under it and the write. Only sector 7's record
// changes, in its five fields.
TEST_F(SectorSearch, EveryTryCostsOneOpenOneReadAndOneClose) {
  std::map<std::int32_t, std::int16_t> counts;
  for (std::int32_t sector = 1; sector <= 1000; ++sector) {
    if (sector != 7) counts[sector] = static_cast<std::int16_t>(sector % 2 ? -1 : sector);
  }
  const bytes before = universe(counts);
  write_file("twdata.dat", before);

  const run_result run = run_with();
  ASSERT_FALSE(run.failure);
  EXPECT_NE(run.console.transcript().find(sector_line(7) + "\n"), std::string::npos);

  using enum call_kind;
  const std::vector<call_kind> rejected_try{open, read, close};
  std::vector<call_kind> accepted_try{open, read, lock, read, write};
  accepted_try.insert(accepted_try.end(), test_support::closing_locked_file.begin(),
                      test_support::closing_locked_file.end());
  std::vector<call_kind> kinds;
  for (const auto& call : run.calls) kinds.push_back(call.kind);
  const std::size_t tries = plan.count(open);
  ASSERT_GT(tries, 1u);
  std::vector<call_kind> expected;
  for (std::size_t i = 1; i < tries; ++i) expected.insert(expected.end(), rejected_try.begin(), rejected_try.end());
  expected.insert(expected.end(), accepted_try.begin(), accepted_try.end());
  EXPECT_EQ(kinds, expected);

  const bytes after = run.contents.at("twdata.dat");
  ASSERT_EQ(after.size(), before.size());
  const auto record = static_cast<std::size_t>(record_offset(7));
  const auto is_written_field = [](std::size_t at) {
    return (at >= 42 && at <= 83) || at == 104 || at == 105 || at == 110 || at == 111 || at == 118 || at == 119;
  };
  for (std::size_t at = 0; at < before.size(); ++at) {
    if (at >= record && at < record + 126 && is_written_field(at - record)) continue;
    ASSERT_EQ(after[at], before[at]) << "byte " << at;
  }
}

// Sector 551, the first draw at noon, is free when read, but another run
// deploys there while this one waits for the lock: read again under the lock
// it holds fighters, so the search closes the file and draws on, and the
// other run's record stays as it wrote it.
TEST_F(SectorSearch, ASectorTakenWhileWaitingForTheLockIsPassedOver) {
  const bytes before = universe({});
  write_file("twdata.dat", before);
  bytes taken = before;
  const auto at_551 = static_cast<std::size_t>(record_offset(551));
  std::fill_n(taken.begin() + static_cast<std::ptrdiff_t>(at_551), 126, std::uint8_t{0x33});
  bool deployed = false;
  const run_result run = run_with({}, [&] {
    if (!std::exchange(deployed, true)) write_file("twdata.dat", taken);
  });
  ASSERT_FALSE(run.failure);
  EXPECT_EQ(run.console.transcript().find("Sector  551 "), std::string::npos);

  using enum call_kind;
  std::vector<call_kind> kinds;
  for (const auto& call : run.calls) kinds.push_back(call.kind);
  std::vector<call_kind> expected{open, read, lock, read};
  for (const auto& tail : {std::vector<call_kind>{}, std::vector<call_kind>{open, read, lock, read, write}}) {
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), test_support::closing_locked_file.begin(),
                    test_support::closing_locked_file.end());
  }
  EXPECT_EQ(kinds, expected);
  const bytes after = run.contents.at("twdata.dat");
  EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(at_551),
                         after.begin() + static_cast<std::ptrdiff_t>(at_551 + 126),
                         taken.begin() + static_cast<std::ptrdiff_t>(at_551)));
}

// A console in front of the recording one that notes, for every text shown
// and every clearing, how many file calls the run had made by then.
class console_beside_the_file final : public text_console {
 public:
  void clear_screen() override {
    note();
    shown.clear_screen();
  }
  void set_colour(int colour_number, call_site where) override { shown.set_colour(colour_number, where); }
  void show_text(std::string_view text) override {
    note();
    shown.show_text(text);
  }
  void show_line(std::string_view text) override {
    note();
    shown.show_line(text);
  }

  test_support::recording_console shown;
  std::vector<std::size_t> calls_made;  // before each output, in turn

 private:
  void note() { calls_made.push_back(plan.calls.size()); }
};

// The run shows nothing from the lock to the close: it keeps those lines and
// shows them once the file is closed, when it ends normally and when it
// fails meanwhile, in the number, the write or the close after it. Its lines
// are those of a run that showed them at once: up to the sector line, or the
// formation line, before a failure.
TEST_F(SectorSearch, NothingIsShownWhileTheRunLockIsHeld) {
  const std::string up_to_the_sector = sector_line(551) + "\n";
  const std::string up_to_the_formation =
      up_to_the_sector + " 233  Fighters invading sector  551 \nKestrovans engaging Toll Formation.\n";
  const struct {
    const char* name;
    const char* command_tail;
    std::vector<injected_failure> failures;
    std::optional<call_site> failed_at;
    std::string shown_last;
  } cases[] = {
      {"normal", "X:1 M:500", {}, std::nullopt, up_to_the_formation + "\nDone! \n"},
      {"fighter count overflow", "X:1 M:100000", {}, call_site::converting_the_fighter_count, up_to_the_sector},
      {"number overflow", "X:1 M:1E999", {}, call_site::reading_the_maximum_fighter_count, up_to_the_sector},
      {"mode overflow", "X:9E9 M:500", {}, call_site::converting_the_fighter_mode, up_to_the_sector},
      {"failed write",
       "X:1 M:500",
       {{call_kind::write, 1, test_support::system_error::no_room}},
       call_site::writing_the_sector_record,
       up_to_the_formation},
      {"failed close",
       "X:1 M:500",
       {{call_kind::close, 1, test_support::system_error::device_error}},
       call_site::closing_the_data_file,
       up_to_the_formation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("twdata.dat", universe({}));
    plan.reset(c.failures);
    console_beside_the_file console;
    sector_file file(test_support::failing_file_calls());
    std::optional<call_site> failed_at;
    try {
      EXPECT_EQ(deployment_run(c.command_tail, {console, file, noon}), exit_normal);
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.location(), location_of(*c.failed_at));
      failed_at = c.failed_at;
    }
    EXPECT_EQ(failed_at, c.failed_at);
    EXPECT_FALSE(file.is_open());
    const std::string transcript = console.shown.transcript();
    EXPECT_TRUE(transcript.ends_with("Opening Twdata.Dat for input/output...\n" + c.shown_last)) << transcript;

    const auto lock = std::find_if(plan.calls.begin(), plan.calls.end(),
                                   [](const recorded_call& call) { return call.kind == call_kind::lock; });
    ASSERT_NE(lock, plan.calls.end());
    const auto close = std::find_if(lock, plan.calls.end(),
                                    [](const recorded_call& call) { return call.kind == call_kind::close; });
    ASSERT_NE(close, plan.calls.end());
    const auto locked_from = static_cast<std::size_t>(lock - plan.calls.begin()) + 1;
    const auto locked_to = static_cast<std::size_t>(close - plan.calls.begin());
    for (const std::size_t made : console.calls_made) {
      EXPECT_FALSE(made >= locked_from && made <= locked_to) << "shown after " << made << " file calls";
    }
  }
}

// Noon at the first re-seeding, midnight at the second: the kept sector line
// is that of the first reading and the fighter line that of the second,
// though both are shown after it.
int clock_readings = 0;
std::optional<time_of_day> noon_then_midnight() noexcept {
  return clock_readings++ == 0 ? time_of_day{12, 0, 0, 0} : time_of_day{0, 0, 0, 0};
}

TEST_F(SectorSearch, TheKeptLinesShowWhatTheClockReadBetweenThem) {
  clock_readings = 0;
  const run_result run = run_with({}, {}, noon_then_midnight);
  ASSERT_FALSE(run.failure);
  EXPECT_EQ(clock_readings, 2);
  EXPECT_NE(run.console.transcript().find(sector_line(551) + "\n 340  Fighters invading sector  551 \n"),
            std::string::npos)
      << run.console.transcript();
}

// Succeeds as many times as clock_readings_left says, then fails.
int clock_readings_left = 0;
std::optional<time_of_day> failing_clock() noexcept {
  if (clock_readings_left-- > 0) return noon();
  return std::nullopt;
}

// A clock that cannot be read at the first re-seeding, before the search, or
// at the second, with the chosen sector's file open: the run stops there with
// "Device unavailable" and leaves the data file as it was.
TEST_F(SectorSearch, AClockThatCannotBeReadStopsTheRun) {
  write_file("twdata.dat", universe({{551, 3}}));
  const directory_picture before = directory_contents();
  const run_result normal = run_with();
  ASSERT_FALSE(normal.failure);
  // The first reading comes after the banner's empty line, before its line
  // "Opening ..."; the second after the sector line.
  const struct {
    int readings;  // those that succeed before the failing one
    call_site site;
    std::size_t shown;  // the texts of the normal run shown before the failure
  } cases[] = {{0, call_site::reading_the_clock_before_the_search, banner_size() - 1},
               {1, call_site::reading_the_clock_before_the_fighter_count, banner_size() + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readings);
    write_file("twdata.dat", universe({{551, 3}}));
    clock_readings_left = c.readings;
    const run_result run = run_with({}, {}, failing_clock);
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->error_number(), error_number::device_unavailable);
    EXPECT_STREQ(run.failure->what(), "Device unavailable");
    EXPECT_EQ(run.failure->location(), location_of(c.site));
    EXPECT_EQ(run.contents, before);
    EXPECT_EQ(run.console.shown, first_shown(normal.console.shown, c.shown));
  }
}

// The bound of the searches below: the draws at noon reach every sector by
// the 7,476th, and the open of the 10,000th try fails, so that a search that
// would draw for ever fails its test at once.
const injected_failure endless_search{call_kind::open, 10'000, test_support::system_error::device_error};

// Only sector 472 is free, the last of the 1000 that the draws at noon
// reach (at the 7,476th): the search counts 999 sectors seen occupied before
// it, and must draw on to it rather than give up.
TEST_F(SectorSearch, TheOneFreeSectorIsFoundWhenItIsTheLastThatTheDrawsReach) {
  constexpr std::int32_t last_reached = 472;
  std::map<std::int32_t, std::int16_t> counts;
  for (std::int32_t sector = 1; sector <= 1000; ++sector) {
    if (sector != last_reached) counts[sector] = static_cast<std::int16_t>(sector % 2 ? -1 : 1);
  }
  write_file("twdata.dat", universe(counts));

  const run_result run = run_with({endless_search});
  ASSERT_FALSE(run.failure) << run.failure->what();
  EXPECT_NE(run.console.transcript().find(sector_line(last_reached) + "\n"), std::string::npos);
  std::set<std::int64_t> read_before;
  for (const auto& call : run.calls) {
    if (call.kind != call_kind::read) continue;
    if (call.offset == record_offset(last_reached)) break;
    read_before.insert(call.offset);
  }
  EXPECT_EQ(read_before.size(), 999u) << "sector 472 is not the last that the draws reach";
  EXPECT_EQ(plan.count(call_kind::write), 1u);
}

TEST_F(SectorSearch, AUniverseWithoutAFreeSectorEndsTheSearch) {
  std::map<std::int32_t, std::int16_t> counts;
  for (std::int32_t sector = 1; sector <= 1000; ++sector) counts[sector] = static_cast<std::int16_t>(sector % 3 - 1 ? sector % 3 - 1 : 5);
  write_file("twdata.dat", universe(counts));
  const directory_picture before = directory_contents();

  const run_result run = run_with({endless_search});
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->error_number(), error_number::no_free_sector);
  EXPECT_STREQ(run.failure->what(), "No sector free of fighters");
  EXPECT_EQ(run.failure->location(), location_of(call_site::finding_no_free_sector));
  EXPECT_EQ(run.contents, before);
  EXPECT_EQ(plan.count(call_kind::write), 0u);
  EXPECT_EQ(run.console.shown, test_support::transcripts().banner);
}

}  // namespace
}  // namespace kestrovan
