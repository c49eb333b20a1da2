#pragma once

#include <windows.h>

#include <mutex>

namespace kestrovan {

class console_display;

// What the session (session.cpp) hands back when the console is closed:
// state of the process, as the handler of the console's events needs it.

// The turn that the run's console operations and the hand-back on a
// console's event take: the events arrive on a thread of their own, and the
// hand-back comes between two operations, never inside one.
std::mutex& console_turn() noexcept;

// The display that the console's close, logoff and shutdown events hand back,
// until screen_handed_back. With the turn held.
void hold_screen(console_display& display) noexcept;

// The screen is being handed back for good: no event hands it back any more.
// With the turn held.
void screen_handed_back() noexcept;

// The session's handler of the console's events: Ctrl-C and Ctrl-Break are
// taken (TRUE) and nothing more happens; a close, logoff or shutdown hands
// the held display back, with the turn, and leaves the event to the system,
// which ends the program (FALSE).
BOOL WINAPI on_console_event(DWORD event);

}  // namespace kestrovan
