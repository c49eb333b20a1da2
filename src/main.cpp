#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

#include "cmdline/parameters.hpp"
#include "console/text_console.hpp"
#include "deployment_run.hpp"
#include "errors/fatal_error.hpp"
#include "errors/message_table.hpp"

namespace {

// A closed standard descriptor would be taken by the next open, and the data
// file could then receive the banner: park /dev/null on each one first.
void open_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

void write_all(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::string hex4(unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return text;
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
      const error_location where = failure.location();
      write_all("\r\n" + std::string(failure.what()) + " in module KESTROV  at address " + hex4(where.segment) +
                ":" + hex4(where.offset) + "\r\n");
      file.close();
      console->hand_back();
      return exit_fatal_error;
    }
  } catch (const std::bad_alloc&) {
    write_all("\r\n" + std::string(message_text(error_number::out_of_memory)) + "\r\n");
    return exit_fatal_error;
  }
}
