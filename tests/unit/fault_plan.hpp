#pragma once

// The plan of a seam that fails chosen system calls, after the manner of
// SQLite's test_syscall: the calls made, as Call (with its kind), and the
// failures planned, as Failure (the kind and the nth call of it, or of all
// calls for the kind `any`). The seam of each platform
// (posix/failing_file_calls.hpp, windows/failing_file_calls.hpp) records
// its calls here.

#include <algorithm>
#include <functional>
#include <vector>

namespace kestrovan::test_support {

template <typename Call, typename Failure>
struct fault_plan {
  using kind_type = decltype(Call{}.kind);

  std::vector<Failure> failures;
  std::vector<Call> calls;
  // Runs before a lock call that does not fail, as another run would that
  // holds the file until then.
  std::function<void()> before_lock;
  // Runs in place of each pause of the wait for the lock, which takes no
  // time in the tests: another run may let go meanwhile.
  std::function<void()> while_paused;

  void reset(std::vector<Failure> planned = {}) {
    failures = std::move(planned);
    calls.clear();
    before_lock = nullptr;
    while_paused = nullptr;
  }
  // The pauses of the wait for the lock, in milliseconds.
  std::vector<int> pauses() const {
    std::vector<int> lengths;
    for (const auto& call : calls) {
      if (call.kind == kind_type::pause) lengths.push_back(call.milliseconds);
    }
    return lengths;
  }
  std::size_t count(kind_type kind) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
  }
  // Records the call; returns the failure planned for it, or nullptr.
  const Failure* record(Call call) {
    const kind_type kind = call.kind;
    calls.push_back(std::move(call));
    const auto of_kind = static_cast<int>(count(kind));
    const auto all = static_cast<int>(calls.size());
    for (const auto& failure : failures) {
      if (failure.kind == kind ? failure.nth == of_kind : failure.kind == kind_type::any && failure.nth == all) {
        return &failure;
      }
    }
    return nullptr;
  }
};

}  // namespace kestrovan::test_support
