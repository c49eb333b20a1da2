#include <cstdlib>
#include <new>

#include "deployment_run.hpp"
#include "errors/fatal_error.hpp"
#include "errors/fatal_report.hpp"
#include "platform/command_tail.hpp"
#include "platform/console.hpp"
#include "platform/key_wait.hpp"
#include "platform/session.hpp"
#include "platform/standard_streams.hpp"

namespace {

// Memory kept from the start for the report of memory that has run out: the
// exception that carries it is made from what is freed here, even when the
// C++ runtime could not set aside memory of its own for that at its start.
constexpr std::size_t out_of_memory_reserve = 4096;
void* reserve = nullptr;

// The first allocation that fails frees the reserve and ends the run, which
// goes no further on memory that it will need again.
void release_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrovan;
  prepare_standard_streams();
  reserve = std::malloc(out_of_memory_reserve);
  if (reserve == nullptr) {
    // Nothing is set up yet: the short form, written without allocating.
    write_to_standard_output(set_up_failure_report(error_number::out_of_memory).view());
    return exit_fatal_error;
  }
  std::set_new_handler(release_reserve);
  bool reported = false;
  try {
    // From here to the end the interrupt keys are off, and a stop or an end
    // hands the terminal back: through the run, the report and the key wait.
    const terminal_session session(standard_output);
    const auto console = open_text_console(standard_output);
    sector_file file;
    // The file and its run lock go first: no other run waits on the report
    // or on the key wait.
    const auto end_with_report = [&](const report_text& report) {
      file.release();
      console->abandon_output();
      // In one request rather than character by character: the same bytes.
      write_to_standard_output(report.view());
      reported = true;
      if (user_at_console()) wait_for_key();
      console->hand_back();
      return exit_fatal_error;
    };
    try {
      const int status = deployment_run(program_command_tail(argc, argv), {*console, file});
      console->hand_back();
      return status;
    } catch (const fatal_error& failure) {
      return end_with_report(fatal_report(failure.error_number(), failure.location()));
    } catch (const std::bad_alloc&) {
      // Memory ran out between the run's operations, where no call site
      // names the place: the report in its short form.
      return end_with_report(set_up_failure_report(error_number::out_of_memory));
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out before the run could start (the short form, no key
    // wait), or after the report, which stands.
    if (!reported) write_to_standard_output(set_up_failure_report(error_number::out_of_memory).view());
    return exit_fatal_error;
  }
}
