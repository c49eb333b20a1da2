#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kestrovan {

// One end of a pipe to write into, and what arrived at the other.
class written_bytes {
 public:
  written_bytes() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~written_bytes() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string taken() {
    std::string bytes;
    char chunk[1024];
    ssize_t got;
    while ((got = ::read(fds_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace kestrovan
