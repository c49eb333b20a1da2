#include "platform/key_wait.hpp"

#include <windows.h>

#include "platform/windows/write_all.hpp"

namespace kestrovan {
namespace {

bool is_console(HANDLE handle) noexcept {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

DWORD milliseconds(std::chrono::milliseconds duration) noexcept {
  return static_cast<DWORD>(duration.count() > 0 ? duration.count() : 0);
}

// Shift, Ctrl, Alt, the lock keys and the Windows keys alone make no key:
// they only change the next one.
bool changes_the_next_key(WORD virtual_key) noexcept {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// One input event; false at the end of input or on an error.
bool read_event(HANDLE input, INPUT_RECORD& event) noexcept {
  DWORD got = 0;
  return ReadConsoleInputW(input, &event, 1, &got) && got == 1;
}

bool key_pressed(const INPUT_RECORD& event) noexcept {
  return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
         !changes_the_next_key(event.Event.KeyEvent.wVirtualKeyCode);
}

}  // namespace

bool user_at_console(const key_wait_channel& channel) noexcept {
  return is_console(handle_of(channel.input_fd)) && is_console(handle_of(channel.output_fd));
}

void wait_for_key(const key_wait_channel& channel) noexcept {
  const HANDLE input = handle_of(channel.input_fd);
  const HANDLE output = handle_of(channel.output_fd);
  // Input mode 0: no echo, no line input, and no processed input, so that
  // Ctrl-C is read as a key instead of being signalled.
  DWORD saved = 0;
  const bool modes_set = GetConsoleMode(input, &saved) && SetConsoleMode(input, 0);
  write_all(output, key_wait_prompt);
  Sleep(milliseconds(channel.pause));
  if (modes_set) {
    FlushConsoleInputBuffer(input);
    INPUT_RECORD event{};
    bool pressed = false;
    while (!pressed && read_event(input, event)) pressed = key_pressed(event);
    // The rest of that key (its release, its repeats, the release of Ctrl
    // and Shift) comes within moments of each other.
    while (pressed && WaitForSingleObject(input, milliseconds(channel.drain)) == WAIT_OBJECT_0 &&
           read_event(input, event)) {
    }
    FlushConsoleInputBuffer(input);
    SetConsoleMode(input, saved);
  }
  write_all(output, "\r\n");
}

}  // namespace kestrovan
