#include "platform/posix/sleep_whole.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace kestrovan {
namespace {

// What one call of the sleep does: fail with `error` and leave `left`
// (milliseconds) to sleep, or, with error 0, sleep it all.
struct sleep_outcome {
  int error;
  long long left;
};

// The fake sleep's script and what it was asked, in milliseconds.
std::vector<sleep_outcome> script;
std::vector<long long> asked;

long long milliseconds_of(const timespec& length) {
  return static_cast<long long>(length.tv_sec) * 1000 + length.tv_nsec / 1'000'000;
}

int scripted_sleep(const timespec* length, timespec* left) {
  asked.push_back(milliseconds_of(*length));
  const sleep_outcome outcome = asked.size() <= script.size() ? script[asked.size() - 1] : sleep_outcome{0, 0};
  if (outcome.error == 0) return 0;
  if (left) *left = {static_cast<time_t>(outcome.left / 1000), static_cast<long>(outcome.left % 1000) * 1'000'000L};
  errno = outcome.error;
  return -1;
}

// A signal whose handler returns cuts the sleep short, once or more: the
// rest follows, each time what the sleep said was left. Any other failure
// ends it.
TEST(SleepWhole, SleepsTheRestAfterASignalInterruptsIt) {
  const struct {
    const char* name;
    long long milliseconds;
    std::vector<sleep_outcome> script;
    std::vector<long long> asked;
  } rows[] = {
      {"uninterrupted", 250, {}, {250}},
      {"interrupted once", 1500, {{EINTR, 700}}, {1500, 700}},
      {"interrupted twice", 10'000, {{EINTR, 9'001}, {EINTR, 3}}, {10'000, 9'001, 3}},
      {"another failure", 100, {{EINVAL, 40}}, {100}},
      {"interrupted, then another failure", 100, {{EINTR, 60}, {EFAULT, 20}}, {100, 60}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    script = row.script;
    asked.clear();
    sleep_whole(scripted_sleep, row.milliseconds);
    EXPECT_EQ(asked, row.asked);
  }
}

}  // namespace
}  // namespace kestrovan
