#pragma once

namespace kestrovan {

// The run's hold on the terminal (the Windows console) that it was started
// from, for the whole run: main opens it before the console and ends it after
// the key wait, which both work within it. From its start to the exit the
// interrupt keys (Ctrl-C and Ctrl-\\; Ctrl-C and Ctrl-Break) are ignored, so
// that an interrupt key pressed during the run, or after it on its way out,
// does not stop it. On a terminal what the run has changed of it (the screen
// held, the modes of the cursor query and the key wait) is handed back before
// a termination signal takes its course and before a stop signal stops the
// run, and taken again on a continue; closing the Windows console hands it
// back before the system ends the program.
//
// What it holds is the process's, as the signal handlers and the console's
// events need it: file-scope state of the platform's session.cpp, which the
// platform's display, console and key wait reach through the functions of
// posix/session.hpp and windows/session.hpp. This object is its scope only.
// One at a time.
class terminal_session {
 public:
  // For the console on standard output (descriptor output_fd). On POSIX the
  // stops and ends are handled only when it is a terminal: redirected,
  // nothing of a terminal is held, and those signals are left as they were.
  explicit terminal_session(int output_fd) noexcept;
  // The stops and ends are left to the system again; the interrupt keys stay
  // ignored to the exit.
  ~terminal_session();
  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;
};

}  // namespace kestrovan
