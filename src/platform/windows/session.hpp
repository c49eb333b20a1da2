#pragma once

#include "platform/session.hpp"
#include "platform/windows/display.hpp"

namespace kestrovan {

// The display that the console's close, logoff and shutdown events hand back
// (session.cpp), until screen_handed_back. With the turn held.
void hold_screen(terminal_session& session, console_display& display) noexcept;

// The session's handler of the console's events: Ctrl-C and Ctrl-Break are
// taken (TRUE) and nothing more happens; a close, logoff or shutdown hands
// the held display back and leaves the event to the system, which ends the
// program (FALSE).
BOOL WINAPI on_console_event(DWORD event);

}  // namespace kestrovan
