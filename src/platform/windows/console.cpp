#include "platform/console.hpp"

#include <windows.h>

#include <mutex>

#include "console/plain_console.hpp"
#include "console/screen_console.hpp"
#include "platform/windows/display.hpp"
#include "platform/windows/session.hpp"
#include "platform/windows/write_all.hpp"

namespace kestrovan {
namespace {

// The plain route on Windows: the bytes go to `output`; the screen is the
// console's window through `screen` (owned), when there is one, blanked
// through the console API (in `found`, the attribute found at the start, with
// `own_colours`) and given back in `found`.
class plain_route final : public plain_console {
 public:
  plain_route(HANDLE output, int width, HANDLE screen, WORD found, bool own_colours) noexcept
      : plain_console(width), output_(output), screen_(screen), found_(found), own_colours_(own_colours) {}
  ~plain_route() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }
  plain_route(const plain_route&) = delete;
  plain_route& operator=(const plain_route&) = delete;

 private:
  void write(std::string_view bytes) noexcept override { write_all(output_, bytes); }
  bool clear(attribute blank) override {
    CONSOLE_SCREEN_BUFFER_INFO now;
    if (screen_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen_, &now)) return false;
    clear_window(screen_, now.srWindow, shown_attribute(blank, own_colours_, found_));
    return true;
  }
  void hand_back_screen() noexcept override {
    CONSOLE_SCREEN_BUFFER_INFO now;
    if (GetConsoleScreenBufferInfo(screen_, &now)) blank_window_from(screen_, now.srWindow, now.dwCursorPosition, found_);
  }

  HANDLE output_;
  HANDLE screen_;
  WORD found_;
  bool own_colours_;
};

// A screen of one row has no text window.
bool fits_screen(const CONSOLE_SCREEN_BUFFER_INFO& info) noexcept {
  return info.srWindow.Bottom > info.srWindow.Top && info.srWindow.Right >= info.srWindow.Left;
}

// NO_COLOR (https://no-color.org) set and not empty: the run in the console's
// own colours.
bool own_colours_asked() noexcept {
  wchar_t first[2];
  return GetEnvironmentVariableW(L"NO_COLOR", first, 2) > 0;
}

}  // namespace

std::unique_ptr<text_console> open_text_console(int fd) {
  const HANDLE output = handle_of(fd);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO found;
  if (GetConsoleMode(output, &mode) && GetConsoleScreenBufferInfo(output, &found) && fits_screen(found)) {
    // A close event meanwhile waits until the display can be handed back.
    const std::lock_guard turn(console_turn());
    auto console = std::make_unique<screen_route<console_display>>(output, found, own_colours_asked());
    hold_screen(console->display());
    return console;
  }
  // Redirected: the console, when there is one, still gives the width and
  // has its window cleared.
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  int width = 80;
  WORD colours = light_grey_on_black;
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &found)) {
    width = found.srWindow.Right - found.srWindow.Left + 1;
    colours = found.wAttributes;
  }
  return std::make_unique<plain_route>(output, width, screen, colours, own_colours_asked());
}

}  // namespace kestrovan
