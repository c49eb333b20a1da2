#include "console/text_console.hpp"

#include <windows.h>

#include <mutex>

#include "console/screen.hpp"
#include "console/stream_lines.hpp"
#include "platform/windows/console.hpp"
#include "platform/windows/write_all.hpp"

namespace kestrovan {
namespace {

// The console's close, logoff and shutdown events arrive on a thread of their
// own: the hand-back they cause and the run's console operations take turns.
std::mutex console_turn;
console_display* display_to_hand_back = nullptr;  // guarded by console_turn

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The run ends with the console: give it back first, then let the system
  // end the program.
  const std::lock_guard turn(console_turn);
  if (display_to_hand_back) display_to_hand_back->hand_back();
  return FALSE;
}

// Ctrl-C and Ctrl-Break ignored from construction until release, then as
// they were: an interrupt key pressed during the run does not stop it.
class interrupt_keys_off {
 public:
  interrupt_keys_off() noexcept { SetConsoleCtrlHandler(on_console_event, TRUE); }
  ~interrupt_keys_off() { release(); }
  interrupt_keys_off(const interrupt_keys_off&) = delete;
  interrupt_keys_off& operator=(const interrupt_keys_off&) = delete;

  // Once only.
  void release() noexcept {
    if (released_) return;
    released_ = true;
    SetConsoleCtrlHandler(on_console_event, FALSE);
  }

 private:
  bool released_ = false;
};

// The console when standard output is the console: the cell screen, shown
// through the console API as each operation goes.
class screen_console final : public text_console {
 public:
  // The caller holds console_turn.
  screen_console(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& found)
      : display_(output, found),
        screen_(display_.width(), display_.height(), display_.start_row(), display_.start_column(), &display_) {
    display_to_hand_back = &display_;
  }
  ~screen_console() override { hand_back(); }

  void clear_screen() override {
    const std::lock_guard turn(console_turn);
    screen_.clear_screen();
  }
  void set_colour(int colour_number, call_site where) override {
    screen_.set_colour(colour_number, where);
  }
  void show_text(std::string_view text) override {
    const std::lock_guard turn(console_turn);
    screen_.show_text(text);
  }
  void show_line(std::string_view text) override {
    const std::lock_guard turn(console_turn);
    screen_.show_text(text);
    screen_.line_end();
  }
  void abandon_output() override {
    const std::lock_guard turn(console_turn);
    display_.abandon_output();
  }
  void hand_back() override {
    {
      const std::lock_guard turn(console_turn);
      display_.hand_back();
      display_to_hand_back = nullptr;
    }
    interrupt_keys_.release();
  }

 private:
  interrupt_keys_off interrupt_keys_;
  console_display display_;
  screen screen_;
};

// The console when standard output is not the console: the texts as plain
// bytes, CR LF for each line end, no colour; failed writes are ignored.
// clear_screen blanks the console's window through `screen` (owned), when
// there is one, in the current colour.
class stream_route final : public text_console {
 public:
  stream_route(HANDLE output, int width, HANDLE screen) noexcept : output_(output), lines_(width), screen_(screen) {}
  ~stream_route() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }

  void clear_screen() override {
    CONSOLE_SCREEN_BUFFER_INFO now;
    if (screen_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen_, &now))
      clear_window(screen_, now.srWindow, attribute_);
  }
  void set_colour(int colour_number, call_site where) override {
    attribute_ = colour_attribute(colour_number, where);
  }
  void show_text(std::string_view text) override { write_all(output_, lines_.bytes_of(text, false)); }
  void show_line(std::string_view text) override { write_all(output_, lines_.bytes_of(text, true)); }
  void hand_back() override { interrupt_keys_.release(); }

 private:
  HANDLE output_;
  stream_lines lines_;
  HANDLE screen_;
  attribute attribute_ = light_grey_on_black;
  interrupt_keys_off interrupt_keys_;
};

// A screen of one row has no text window.
bool fits_screen(const CONSOLE_SCREEN_BUFFER_INFO& info) noexcept {
  return info.srWindow.Bottom > info.srWindow.Top && info.srWindow.Right >= info.srWindow.Left;
}

}  // namespace

std::unique_ptr<text_console> open_text_console(int fd) {
  const HANDLE output = handle_of(fd);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO found;
  if (GetConsoleMode(output, &mode) && GetConsoleScreenBufferInfo(output, &found) && fits_screen(found)) {
    // A close event meanwhile waits until the display can be handed back.
    const std::lock_guard turn(console_turn);
    return std::make_unique<screen_console>(output, found);
  }
  // Redirected: the console, when there is one, still gives the width and
  // has its window cleared.
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  int width = 80;
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &found))
    width = found.srWindow.Right - found.srWindow.Left + 1;
  return std::make_unique<stream_route>(output, width, screen);
}

}  // namespace kestrovan
