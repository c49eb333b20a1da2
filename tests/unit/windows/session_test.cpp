#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "console/screen_console.hpp"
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
      {
        const std::lock_guard turn(console_turn());
        hold_screen(display);
      }
      display.show_cells(1, 1, "x", run_colour);
      EXPECT_EQ(on_console_event(row.event), row.taken);
      CONSOLE_SCREEN_BUFFER_INFO now;
      ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer.handle(), &now));
      CONSOLE_CURSOR_INFO cursor{};
      ASSERT_TRUE(GetConsoleCursorInfo(buffer.handle(), &cursor));
      const bool handed_back = now.wAttributes == found.wAttributes && cursor.bVisible;
      EXPECT_EQ(handed_back, !row.taken);
      display.hand_back();
    }
  }
}

// `act` on a thread of its own, as the console's events come, while this
// thread holds `turn` by `hold` and `let_go`: whether it was done while the
// turn was held (it waits 200 ms for that), and whether it was done once the
// turn was let go.
struct turn_taken {
  bool done_while_held;
  bool done_after;
};
turn_taken act_while_held(const std::function<void()>& hold, const std::function<void()>& let_go,
                          const std::function<void()>& act) {
  std::atomic<bool> done{false};
  hold();
  std::thread other([&] {
    act();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const bool done_while_held = done;
  let_go();
  other.join();
  return {done_while_held, done};
}

// A display on no console: what it shows goes nowhere, and what matters is
// who has the turn.
CONSOLE_SCREEN_BUFFER_INFO no_console() {
  CONSOLE_SCREEN_BUFFER_INFO found{};
  found.dwSize = {80, 25};
  found.srWindow = {0, 0, 79, 24};
  found.wAttributes = 0x07;
  return found;
}

// The hand-back on a console's close comes between two operations of the run,
// never inside one; and the run's own hand-back waits for one that is under
// way. Either way the display is handed back once, with the turn.
TEST(ConsoleEvents, TheHandBackOnACloseAndTheRunsOperationsTakeTurns) {
  const terminal_session session(1);
  const CONSOLE_SCREEN_BUFFER_INFO found = no_console();
  {
    SCOPED_TRACE("a close during an operation of the run");
    console_display display(INVALID_HANDLE_VALUE, found, false);
    {
      const std::lock_guard turn(console_turn());
      hold_screen(display);
    }
    const turn_taken close = act_while_held([&] { display.begin_operation(); }, [&] { display.end_operation(); },
                                            [] { on_console_event(CTRL_CLOSE_EVENT); });
    EXPECT_FALSE(close.done_while_held) << "the close did not wait for the operation";
    EXPECT_TRUE(close.done_after);
  }
  {
    SCOPED_TRACE("the run's hand-back during a close");
    console_display display(INVALID_HANDLE_VALUE, found, false);
    screen_console console(display);
    const turn_taken hand_back = act_while_held([] { console_turn().lock(); }, [] { console_turn().unlock(); },
                                                [&] { console.hand_back(); });
    EXPECT_FALSE(hand_back.done_while_held) << "the hand-back did not wait for its turn";
    EXPECT_TRUE(hand_back.done_after);
  }
}

}  // namespace
}  // namespace kestrovan
