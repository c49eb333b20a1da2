#pragma once

#include <chrono>
#include <string_view>

namespace kestrovan {

// The key wait at the console. The platform makes it:
// posix/key_wait.cpp, windows/key_wait.cpp.

// Where the key wait reads and writes (descriptors of the C runtime), and how
// long it lingers. main uses the defaults; tests point it elsewhere and
// shorten the pause.
struct key_wait_channel {
  int input_fd = 0;
  int output_fd = 1;
  // Between the prompt and the wait, so that a key still held down from the
  // run does not dismiss the report before it is read.
  std::chrono::milliseconds pause{250};
  // How long the wait goes on reading after the first byte of a key: the rest
  // of an escape sequence or of a UTF-8 character arrives within it.
  std::chrono::milliseconds drain{100};
};

// A person is at the console: both standard input and standard output are
// the console (terminals, or the Windows console), and on a terminal the run
// has its foreground (a run started with &, or one that does not control its
// terminal, has nobody at its console). Only then is a key awaited.
bool user_at_console(const key_wait_channel& channel = {}) noexcept;

// What the key wait writes before it waits: a line end and the prompt.
inline constexpr std::string_view key_wait_prompt = "\r\nHit any key to return to system";

// Writes key_wait_prompt, pauses, discards the keys typed so far and waits
// for one key, which is neither echoed nor used; every byte of that key is
// read, so nothing of it is left for the shell. The interrupt keys count as
// keys. The console's modes are restored exactly, then a line end is written.
// Within the terminal_session, on a terminal the suspend key stops the run: a
// stop ends the prompt's line and puts the modes back, and once the run is
// continued in the foreground the prompt comes again, from its line end on,
// and the wait starts anew; continued in the background, it shows nothing and
// waits until it is in the foreground again. End of input or a read error
// ends the wait. Never throws.
void wait_for_key(const key_wait_channel& channel = {}) noexcept;

}  // namespace kestrovan
