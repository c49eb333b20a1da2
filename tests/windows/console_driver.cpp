// The Windows console's operations without the rest of the program, for
// console_test.sh: each scenario makes the console calls that the program
// makes, so that what Wine shows can be checked cell by cell.
//
//   console_driver run       the console operations of the run at 12:00:00.00
//                            on a missing file (sector 551, 233 fighters)
//   console_driver refusal [ROW]  the refusal of a command line without "M:";
//                            with ROW, typed on the row above ROW (the bottom
//                            row for 0), with the cursor on ROW
//   console_driver report    the run up to its sector line, then a fatal error
//                            (a colour out of range) and its report, with the
//                            key wait at the console
//   console_driver bottom    enough lines to scroll the text window, a full row,
//                            a long text, and a full row at the end
//   console_driver pause     a line, three seconds for an interrupt key, a line
//   console_driver break     a line, a Ctrl-Break to the console's programs, a
//                            second for it to arrive, a line; exit status 4
//                            when the event could not be raised
//   console_driver close     the run up to its sector line, then the console's
//                            close event handled in-process (Wine raises
//                            none that a program survives), then a clear and
//                            a line, which the console must refuse
//   console_driver keys      the key wait given keys through the console input
//                            (a key typed ahead, one pressed in the pause and
//                            released after it, Shift alone, then Ctrl-C), and
//                            what it left
//
// Every scenario starts with white on blue as the console's colours, as a
// user's own would be. run first fills every cell of the console's window
// with marks, and writes a text of its own after the hand-back; bottom puts
// a mark on the top and the bottom row. The exit statuses are the program's:
// 0, 2 for the refusal, 1 after the report; 3 for an unknown scenario.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "../support/test_site.hpp"
#include "errors/fatal_error.hpp"
#include "errors/fatal_report.hpp"
#include "platform/console.hpp"
#include "platform/key_wait.hpp"
#include "platform/session.hpp"
#include "platform/standard_streams.hpp"
#include "platform/windows/display.hpp"
#include "platform/windows/session.hpp"

namespace {

using namespace kestrovan;
using test_support::test_site;

void show_run_to_sector(text_console& console) {
  console.clear_screen();
  console.set_colour(12, test_site);
  console.show_line("Kestrovan v1.00 - A TW2002 Kestrovan Generator.");
  console.show_text("Tarnwick Support BBS: 555-0142 ");
  console.set_colour(8, test_site);
  console.show_text("|");
  console.set_colour(13, test_site);
  console.show_line(" (c) 2026 the Kestrovan developers");
  console.set_colour(12, test_site);
  console.show_line("If you find this program useful, please make a donation to the author.");
  console.show_line("");
  console.set_colour(11, test_site);
  console.show_line("Opening Twdata.Dat for input/output...");
  console.set_colour(3, test_site);
  console.show_line("Sector  551 Targetted for Fighter Toss");
}

void show_run_to_end(text_console& console) {
  console.set_colour(11, test_site);
  console.show_text(" 233 ");
  console.show_text(" Fighters invading sector ");
  console.show_line(" 551 ");
  console.set_colour(3, test_site);
  console.show_line("Kestrovans engaging Toll Formation.");
  console.set_colour(10, test_site);
  console.show_line("");
  console.show_line("Done! ");
}

// What the program's entry does with a fatal error.
int report(text_console& console, const fatal_error& failure) {
  console.abandon_output();
  write_to_standard_output(fatal_report(failure.error_number(), failure.location()).view());
  if (user_at_console()) wait_for_key();
  console.hand_back();
  return 1;
}

// The console's colours before the run: white on blue.
constexpr WORD users_colours = 0x1F;

// `use` given the console's screen buffer, whatever standard output is.
template <typename Use>
void with_screen_buffer(Use use) {
  const HANDLE screen_buffer = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen_buffer == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(screen_buffer, &info)) use(screen_buffer, info);
  CloseHandle(screen_buffer);
}

// Marks in yellow on blue: on the top and the bottom row, or in every cell of
// the window, the last column included.
void mark_top_and_bottom_rows() {
  with_screen_buffer([](HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const auto mark = [&](SHORT row, std::string_view text) {
      DWORD done = 0;
      const COORD at{info.srWindow.Left, row};
      WriteConsoleOutputCharacterA(screen_buffer, text.data(), static_cast<DWORD>(text.size()), at, &done);
      FillConsoleOutputAttribute(screen_buffer, 0x1E, static_cast<DWORD>(text.size()), at, &done);
    };
    mark(info.srWindow.Top, "top row mark");
    mark(info.srWindow.Bottom, "bottom row mark");
  });
}
void mark_every_cell() {
  with_screen_buffer([](HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const auto width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
      DWORD done = 0;
      FillConsoleOutputCharacterA(screen_buffer, '#', width, {info.srWindow.Left, y}, &done);
      FillConsoleOutputAttribute(screen_buffer, 0x1E, width, {info.srWindow.Left, y}, &done);
    }
  });
}

// A command line typed on the row above `row` of the window (its bottom row
// for 0), and the cursor at the start of `row`, as a shell leaves them.
void type_command_line_above(int row) {
  with_screen_buffer([row](HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const auto at = static_cast<SHORT>(row > 0 ? info.srWindow.Top + row - 1 : info.srWindow.Bottom);
    constexpr std::string_view typed = "C:\\>kestrovan X:1";
    DWORD done = 0;
    const COORD above{info.srWindow.Left, static_cast<SHORT>(at - 1)};
    WriteConsoleOutputCharacterA(screen_buffer, typed.data(), static_cast<DWORD>(typed.size()), above, &done);
    SetConsoleCursorPosition(screen_buffer, {info.srWindow.Left, at});
  });
}

// Text written to the console after the run, as the shell's prompt would be:
// in the console's colours of the moment, where its cursor is.
void write_after_the_run() {
  with_screen_buffer([](HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO&) {
    DWORD done = 0;
    WriteConsoleA(screen_buffer, "after the run", 13, &done, nullptr);
  });
}

void show_bottom(text_console& console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const int width = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)
                        ? info.srWindow.Right - info.srWindow.Left + 1
                        : 80;
  for (int line = 1; line <= 30; ++line) {
    console.set_colour(line % 2 == 0 ? 10 : 14, test_site);
    console.show_line("line " + std::to_string(line));
  }
  console.set_colour(13, test_site);
  console.show_text(std::string(static_cast<std::size_t>(width), 'w'));  // the cursor at W + 1
  console.set_colour(15, test_site);
  console.show_line("y");  // no room left: a row of its own
  console.show_line(std::string(static_cast<std::size_t>(width) + 5, 'z'));
  console.set_colour(9, test_site);
  console.show_text(std::string(static_cast<std::size_t>(width), 'v'));  // the run ends in column W + 1
}

void show_pause(text_console& console) {
  console.set_colour(11, test_site);
  console.show_line("before the pause");
  Sleep(3000);
  console.show_line("after the pause");
}

// False when the event could not be raised.
bool show_break(text_console& console) {
  console.set_colour(11, test_site);
  console.show_line("before the break");
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    console.show_line("the break could not be raised: error " + std::to_string(GetLastError()));
    return false;
  }
  Sleep(1000);
  console.show_line("after the break");
  return true;
}

// The close comes to the session's handler as the system would bring it; the
// program goes on, where the system would end it, to show that nothing more
// reaches the console after the hand-back.
void show_close(text_console& console) {
  show_run_to_sector(console);
  on_console_event(CTRL_CLOSE_EVENT);
  console.clear_screen();
  console.show_line("after the close");
}

INPUT_RECORD key_record(bool down, WORD virtual_key, WORD scan_code, wchar_t character, DWORD modifiers) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan_code;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = modifiers;
  return record;
}

void type_keys(HANDLE input, std::initializer_list<INPUT_RECORD> records) {
  DWORD written = 0;
  WriteConsoleInputW(input, records.begin(), static_cast<DWORD>(records.size()), &written);
}

// What a Windows console hands a program in input mode 0 for a key typed
// before the wait, for one pressed during its pause and released after it,
// for Shift alone and for Ctrl-C (a terminal under Wine sends Ctrl-C as a
// signal instead). The findings go out as plain lines after the wait, as the
// report does.
void wait_for_typed_keys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  GetConsoleMode(input, &before);
  std::atomic<bool> waited = false;
  bool early_keys_ended_it = false;
  bool release_ended_it = false;
  bool shift_ended_it = false;
  bool ctrl_c_ended_it = true;
  // Typed ahead: in the input before the wait begins.
  type_keys(input, {key_record(true, 'A', 0x1E, 'a', 0), key_record(false, 'A', 0x1E, 'a', 0)});
  std::thread typist([&] {
    // The modes go to 0 just before the prompt, and the pause follows it.
    DWORD mode = 1;
    while (GetConsoleMode(input, &mode) && mode != 0) Sleep(1);
    type_keys(input, {key_record(true, 'B', 0x30, 'b', 0)});
    // Well past the wait's pause, so that its flush has been.
    Sleep(static_cast<DWORD>(key_wait_channel{}.pause.count()) + 1000);
    early_keys_ended_it = waited;
    type_keys(input, {key_record(false, 'B', 0x30, 'b', 0)});
    Sleep(1000);
    release_ended_it = waited;
    type_keys(input, {key_record(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), key_record(false, VK_SHIFT, 0x2A, 0, 0)});
    Sleep(1000);
    shift_ended_it = waited;
    type_keys(input, {key_record(true, VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED),
                      key_record(true, 'C', 0x2E, 3, LEFT_CTRL_PRESSED),
                      key_record(false, 'C', 0x2E, 3, LEFT_CTRL_PRESSED), key_record(false, VK_CONTROL, 0x1D, 0, 0)});
    for (int waits = 0; waits < 50 && !waited; ++waits) Sleep(100);
    if (waited) return;
    ctrl_c_ended_it = false;
    type_keys(input, {key_record(true, 'X', 0x2D, 'x', 0), key_record(false, 'X', 0x2D, 'x', 0)});
  });
  wait_for_key();
  waited = true;
  typist.join();
  DWORD after = 0, left = 0;
  GetConsoleMode(input, &after);
  GetNumberOfConsoleInputEvents(input, &left);
  const auto ended = [](bool yes) { return yes ? " ended the wait\r\n" : " did not end the wait\r\n"; };
  write_to_standard_output(std::string("keys typed ahead and in the pause") + ended(early_keys_ended_it) +
                           "a release after the pause" + ended(release_ended_it) + "shift alone" +
                           ended(shift_ended_it) + "ctrl-c" + ended(ctrl_c_ended_it) + "events left " +
                           std::to_string(left) + "\r\ninput mode " + (after == before ? "restored" : "changed") +
                           "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  with_screen_buffer([](HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO&) {
    SetConsoleTextAttribute(screen_buffer, users_colours);
  });
  if (scenario == "run") mark_every_cell();
  if (scenario == "bottom") mark_top_and_bottom_rows();
  if (scenario == "refusal" && argc > 2) type_command_line_above(std::atoi(argv[2]));
  const terminal_session session(1);
  const auto console = open_text_console(1);
  try {
    if (scenario == "run") {
      show_run_to_sector(*console);
      show_run_to_end(*console);
    } else if (scenario == "refusal") {
      console->set_colour(28, test_site);
      console->show_line("Invalid command line parameters!");
      console->hand_back();
      return 2;
    } else if (scenario == "report") {
      show_run_to_sector(*console);
      console->set_colour(32, test_site);
    } else if (scenario == "bottom") {
      show_bottom(*console);
    } else if (scenario == "pause") {
      show_pause(*console);
    } else if (scenario == "break") {
      if (!show_break(*console)) {
        console->hand_back();
        return 4;
      }
    } else if (scenario == "close") {
      show_close(*console);
    } else if (scenario == "keys") {
      wait_for_typed_keys();
    } else {
      return 3;
    }
  } catch (const fatal_error& failure) {
    return report(*console, failure);
  }
  console->hand_back();
  if (scenario == "run") write_after_the_run();
  return 0;
}
