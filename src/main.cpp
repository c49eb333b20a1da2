#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <new>

#include "cmdline/parameters.hpp"
#include "console/text_console.hpp"
#include "deployment_run.hpp"
#include "errors/fatal_error.hpp"
#include "errors/fatal_report.hpp"
#include "errors/key_wait.hpp"
#include "write_all.hpp"

namespace {

// Where a jail has no /dev/null: one end of a pipe whose other end is closed
// at once, so that reading it gives end of input and writing to it fails.
int open_pipe_end(int fd) noexcept {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  ::close(ends[fd == 0 ? 1 : 0]);
  return ends[fd == 0 ? 0 : 1];
}

// A closed standard descriptor would be taken by the next open, and the data
// file could then receive the banner: park /dev/null on each one first.
void open_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened < 0) opened = open_pipe_end(fd);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  // A broken pipe is a failed write to standard output, which the run
  // ignores; a file size limit turns into EFBIG, that is "Disk full".
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  using namespace kestrovan;
  try {
    const auto console = open_text_console(STDOUT_FILENO);
    sector_file file;
    try {
      const int status = deployment_run(command_tail(argc, argv), {*console, file});
      console->hand_back();
      return status;
    } catch (const fatal_error& failure) {
      console->abandon_output();
      // In one request rather than character by character: the same bytes.
      write_all(STDOUT_FILENO, fatal_report(failure.error_number(), failure.location()).view());
      file.release();
      if (user_at_console()) wait_for_key();
      console->hand_back();
      return exit_fatal_error;
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out before the run could start: the short form, no key wait.
    write_all(STDOUT_FILENO, set_up_failure_report(error_number::out_of_memory).view());
    return exit_fatal_error;
  }
}
