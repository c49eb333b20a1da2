// Memory that runs out. A fatal error is raised and reported without any
// allocation; and the whole program, whose every allocation fails in turn
// from the first on, ends each time in its own report ("Out of memory", or
// the run's own when memory lasted to it) with exit status 1, or runs as
// usual: never an abort, and never a record written by a run that failed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vterm_session.hpp"
#include "errors/fatal_error.hpp"
#include "errors/fatal_report.hpp"
#include "failing_new.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::allocations_made;
using test_support::allow_allocations;

TEST(OutOfMemory, AFatalErrorIsRaisedAndReportedWithoutAllocating) {
  std::optional<fatal_error> caught;
  bool out_of_memory = false;
  const long before = allocations_made();
  allow_allocations(0);
  try {
    raise_fatal_error(error_number::overflow, test_support::test_site);
  } catch (const fatal_error& failure) {
    caught.emplace(failure);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  const report_text report = fatal_report(error_number::overflow, location_of(test_support::test_site));
  allow_allocations(-1);
  EXPECT_EQ(allocations_made(), before);
  EXPECT_FALSE(out_of_memory);
  ASSERT_TRUE(caught);
  EXPECT_STREQ(caught->what(), "Overflow");
  EXPECT_EQ(caught->location(), location_of(test_support::test_site));
  EXPECT_EQ(report.view(), "\r\nOverflow in module KESTROV  at address 1A5C:FFFF\r\n");
}

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct program_run {
  int status;
  std::string output;  // standard output, and on a terminal what it shows
  std::string error;   // standard error, on the terminal
  bool record_written;
};

// The program with KESTROVAN_ALLOCATIONS=`allocations`, standard input from
// /dev/null (no key wait), standard output to a file or to the terminal.
program_run run_program(const std::vector<std::string>& arguments, const std::string& allocations,
                        bool on_terminal) {
  pty::scratch_directory game;
  pty::vterm_session terminal(80, 25);
  pty::run_options options;
  options.arguments = {KESTROVAN_FAILING_NEW_PROGRAM};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC", "KESTROVAN_ALLOCATIONS=" + allocations};
  options.directory = game.path();
  options.standard_input = "/dev/null";
  const std::string out = game.path() + "/out";
  if (!on_terminal) options.standard_output = out;
  program_run run{terminal.run(options), "", terminal.output(), false};
  run.output = on_terminal ? terminal.output() : file_text(out);
  for (const char* name : {"/twdata.dat", "/TWDATA.DAT"}) {
    if (file_text(game.path() + name).find("The Federation Claims this Sector") != std::string::npos)
      run.record_written = true;
  }
  return run;
}

// The number that `text` ends with, before its line end.
long last_number(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return start == end ? -1 : std::stol(text.substr(start, end - start));
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(OutOfMemory, EveryAllocationThatFailsEndsInTheReport) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;                 // with memory enough
    std::string_view last_words;  // likewise
  } cases[] = {
      {"normal run", {"X:1", "M:500"}, 0, "Done! "},
      {"refusal", {"X:1"}, 2, "Invalid command line parameters!"},
      {"fatal error", {"X:1", "M:1E999"}, 1, "\r\nOverflow in module KESTROV  at address 1A5C:006A\r"},
  };
  for (const bool on_terminal : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (on_terminal ? ", on a terminal" : ", redirected"));
      const program_run counted = run_program(c.arguments, "count", on_terminal);
      ASSERT_EQ(counted.status, c.status << 8);
      const long allocations = last_number(counted.error);
      ASSERT_GT(allocations, 0);
      for (long allowed = 0; allowed <= allocations; ++allowed) {
        SCOPED_TRACE("after " + std::to_string(allowed) + " of " + std::to_string(allocations) + " allocations");
        const program_run run = run_program(c.arguments, std::to_string(allowed), on_terminal);
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << ": " << run.error;
        EXPECT_FALSE(contains(run.error, "terminate")) << run.error;
        if (WEXITSTATUS(run.status) == c.status && contains(run.output, c.last_words)) {
          EXPECT_EQ(run.record_written, c.status == 0);
          continue;
        }
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        // The short form, or the run's own report of the failure.
        EXPECT_TRUE(contains(run.output, on_terminal ? "\r\nOut of memory\r\r\n" : "\r\nOut of memory\r\n") ||
                    contains(run.output, "\r\nOut of memory in module KESTROV  at address "))
            << run.output;
        EXPECT_FALSE(run.record_written);
      }
    }
  }
}

}  // namespace
}  // namespace kestrovan
