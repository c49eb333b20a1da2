#pragma once

namespace kestrovan {

// The run's hold on the terminal (the Windows console) that it was started
// from, for the whole run: main opens it before the console and ends it after
// the key wait, and hands it to both. From its start to the exit the
// interrupt keys (Ctrl-C and Ctrl-\\; Ctrl-C and Ctrl-Break) are ignored, so
// that an interrupt key pressed during the run, or after it on its way out,
// does not stop it. On a terminal what the run has
// changed of it (the screen held, the modes of the cursor query and the key
// wait) is handed back before a termination signal takes its course and
// before a stop signal stops the run, and taken again on a continue; closing
// the Windows console hands it back before the system ends the program.
// Made by the platform: posix/session.cpp, windows/session.cpp. One at a time.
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

  // A console operation holds the turn, so that a hand-back from outside the
  // run (the Windows console's close event, on a thread of its own) comes
  // between two operations, never inside one.
  void lock() noexcept;
  void unlock() noexcept;
  // How often the run was continued after a stop; each hand-back reset the
  // terminal's colours.
  int continues() const noexcept;
  // The screen is being handed back for good: from now on nothing takes it
  // again, though a stop or an end before the display's own hand-back has
  // gone out may still give it back. Called before that hand-back, with the
  // turn held.
  void screen_handed_back() noexcept;
};

}  // namespace kestrovan
