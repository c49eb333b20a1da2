#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/display.hpp"
#include "platform/windows/session.hpp"

namespace kestrovan {
namespace {

// The console's screen buffer, when the tests have a console.
class console_screen_buffer {
 public:
  console_screen_buffer()
      : handle_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~console_screen_buffer() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  console_screen_buffer(const console_screen_buffer&) = delete;
  console_screen_buffer& operator=(const console_screen_buffer&) = delete;

  HANDLE handle() const { return handle_; }
  bool usable(CONSOLE_SCREEN_BUFFER_INFO& info) const {
    return handle_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle_, &info);
  }

 private:
  HANDLE handle_;
};

// Ctrl-C and Ctrl-Break are taken and change nothing: the run goes on. A
// close, logoff or shutdown of the console hands the display back (its
// colours as found, the cursor shown) and leaves the event to the system,
// which ends the program.
TEST(ConsoleEvents, InterruptKeysAreTakenAndAnEndHandsTheDisplayBack) {
  const struct {
    const char* name;
    DWORD event;
    BOOL taken;
  } rows[] = {
      {"Ctrl-C", CTRL_C_EVENT, TRUE},
      {"Ctrl-Break", CTRL_BREAK_EVENT, TRUE},
      {"close", CTRL_CLOSE_EVENT, FALSE},
      {"logoff", CTRL_LOGOFF_EVENT, FALSE},
      {"shutdown", CTRL_SHUTDOWN_EVENT, FALSE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    terminal_session session(1);
    // Without a console (redirected under Wine) only the answer is seen.
    console_screen_buffer buffer;
    CONSOLE_SCREEN_BUFFER_INFO found;
    if (!buffer.usable(found)) {
      EXPECT_EQ(on_console_event(row.event), row.taken);
      continue;
    }
    const attribute run_colour = found.wAttributes == 0x0C ? 0x0A : 0x0C;
    {
      console_display display(buffer.handle(), found, false);
      hold_screen(session, display);
      display.show_cells(1, 1, "x", run_colour);
      EXPECT_EQ(on_console_event(row.event), row.taken);
      CONSOLE_SCREEN_BUFFER_INFO now;
      ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer.handle(), &now));
      CONSOLE_CURSOR_INFO cursor{};
      ASSERT_TRUE(GetConsoleCursorInfo(buffer.handle(), &cursor));
      const bool handed_back = now.wAttributes == found.wAttributes && cursor.bVisible;
      EXPECT_EQ(handed_back, !row.taken);
      session.screen_handed_back();
    }
  }
}

}  // namespace
}  // namespace kestrovan
