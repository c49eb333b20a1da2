#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/posix/write_all.hpp"

namespace kestrovan {
namespace {

// Where a jail has no /dev/null: one end of a pipe whose other end is closed
// at once, so that reading it gives end of input and writing to it fails.
int open_pipe_end(int fd) noexcept {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  ::close(ends[fd == 0 ? 1 : 0]);
  return ends[fd == 0 ? 0 : 1];
}

}  // namespace

void prepare_standard_streams() noexcept {
  // A closed standard descriptor would be taken by the next open, and the
  // data file could then receive the banner: park /dev/null on each one first.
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
  // A broken pipe is a failed write to standard output, which the run
  // ignores; a file size limit turns into EFBIG, that is "Disk full".
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void write_to_standard_output(std::string_view bytes) noexcept { write_all(STDOUT_FILENO, bytes); }

}  // namespace kestrovan
