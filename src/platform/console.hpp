#pragma once

#include <memory>

#include "console/text_console.hpp"

namespace kestrovan {

// The console for standard output (descriptor fd, the one that the session
// was opened for), on the route chosen once here: the screen when fd is the
// console (a terminal that takes control sequences, TERM not "dumb"; the
// Windows console), the plain stream otherwise. Opened and ended within the
// terminal_session. Made by the platform: posix/console.cpp,
// windows/console.cpp.
std::unique_ptr<text_console> open_text_console(int fd);

}  // namespace kestrovan
