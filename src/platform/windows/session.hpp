#pragma once

#include "platform/session.hpp"
#include "platform/windows/display.hpp"

namespace kestrovan {

// The display that the console's close, logoff and shutdown events hand back
// (session.cpp), until screen_handed_back. With the turn held.
void hold_screen(terminal_session& session, console_display& display) noexcept;

}  // namespace kestrovan
