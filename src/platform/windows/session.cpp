#include "platform/session.hpp"

#include "platform/windows/display.hpp"
#include "platform/windows/session.hpp"

namespace kestrovan {
namespace {

std::mutex turn;
console_display* display_to_hand_back = nullptr;  // guarded by the turn

}  // namespace

std::mutex& console_turn() noexcept { return turn; }

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The run ends with the console: hand it back first, then let the system
  // end the program.
  const std::lock_guard taken(turn);
  if (display_to_hand_back) display_to_hand_back->hand_back();
  return FALSE;
}

// Windows has no job control: nothing is handed back on a stop.
terminal_session::terminal_session(int) noexcept { SetConsoleCtrlHandler(on_console_event, TRUE); }

// The handler stays to the exit: with the screen handed back it only keeps
// the interrupt keys off.
terminal_session::~terminal_session() = default;

void screen_handed_back() noexcept { display_to_hand_back = nullptr; }

void hold_screen(console_display& display) noexcept { display_to_hand_back = &display; }

}  // namespace kestrovan
