#include "platform/session.hpp"

#include <windows.h>

#include <mutex>

#include "platform/windows/session.hpp"

namespace kestrovan {
namespace {

// The console's close, logoff and shutdown events arrive on a thread of their
// own: the hand-back they cause and the run's console operations take turns.
std::mutex console_turn;
console_display* display_to_hand_back = nullptr;  // guarded by console_turn

}  // namespace

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The run ends with the console: give it back first, then let the system
  // end the program.
  const std::lock_guard turn(console_turn);
  if (display_to_hand_back) display_to_hand_back->hand_back();
  return FALSE;
}

// Windows has no job control: nothing is handed back on a stop.
terminal_session::terminal_session(int) noexcept { SetConsoleCtrlHandler(on_console_event, TRUE); }

// The handler stays to the exit: with the screen handed back it only keeps
// the interrupt keys off.
terminal_session::~terminal_session() = default;

void terminal_session::lock() noexcept { console_turn.lock(); }
void terminal_session::unlock() noexcept { console_turn.unlock(); }

int terminal_session::continues() const noexcept { return 0; }

void terminal_session::screen_handed_back() noexcept { display_to_hand_back = nullptr; }

void hold_screen(terminal_session&, console_display& display) noexcept { display_to_hand_back = &display; }

}  // namespace kestrovan
