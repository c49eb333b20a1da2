#pragma once

namespace kestrovan {

// The key wait's own wait on POSIX (key_wait.cpp), within the session.

// Waits until fd has input, or until the run is continued after a stop:
// true for input (or a failure that a read of fd meets), false once the
// session's count of continues is no longer `continues` (as read before),
// also for a continue that came just before the wait.
bool input_before_continue(int fd, int continues) noexcept;

}  // namespace kestrovan
