#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kestrovan {

// Writes all of bytes to fd in as few requests as it takes; an interrupted
// request is made again. A failed write ends it unreported: the program
// ignores failures of everything it writes this way (the console, the report,
// the prompt). Safe to call from a signal handler.
inline void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace kestrovan
