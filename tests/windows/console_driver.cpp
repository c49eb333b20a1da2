// The Windows console's operations without the rest of the program, for
// console_test.sh: each scenario makes the console calls that the program
// makes, so that what Wine shows can be checked cell by cell.
//
//   console_driver run       the console operations of the run at 12:00:00.00
//                            on a missing file (sector 551, 233 fighters)
//   console_driver refusal   the refusal of a command line without "M:"
//   console_driver report    the run up to its sector line, then a fatal error
//                            (a colour out of range) and its report, with the
//                            key wait at the console
//   console_driver bottom    enough lines to scroll the text window, a full row,
//                            a long text, and a full row at the end
//   console_driver pause     a line, a Ctrl-Break to the console's programs,
//                            three seconds for an interrupt key, a line
//   console_driver keys      the key wait given keys through the console input
//                            (Shift alone, then Ctrl-C), and what it left
//
// run and bottom first put a mark on the top and the bottom row of the
// console. The exit statuses are the program's: 0, 2 for the refusal, 1
// after the report.

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "../unit/test_site.hpp"
#include "console/text_console.hpp"
#include "errors/fatal_error.hpp"
#include "errors/fatal_report.hpp"
#include "errors/key_wait.hpp"
#include "platform/windows/console.hpp"
#include "platform/standard_streams.hpp"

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

// Straight into the console's screen buffer, whatever standard output is:
// what was on the top and the bottom row before the run, in yellow on blue.
void mark_top_and_bottom_rows() {
  const HANDLE screen_buffer = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen_buffer == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(screen_buffer, &info)) {
    const auto mark = [&](SHORT row, std::string_view text) {
      DWORD done = 0;
      const COORD at{info.srWindow.Left, row};
      WriteConsoleOutputCharacterA(screen_buffer, text.data(), static_cast<DWORD>(text.size()), at, &done);
      FillConsoleOutputAttribute(screen_buffer, 0x1E, static_cast<DWORD>(text.size()), at, &done);
    };
    mark(info.srWindow.Top, "top row mark");
    mark(info.srWindow.Bottom, "bottom row mark");
  }
  CloseHandle(screen_buffer);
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
  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  Sleep(3000);
  console.show_line("after the pause");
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

// What a Windows console hands a program in input mode 0 for Shift alone and
// for Ctrl-C (a terminal under Wine sends Ctrl-C as a signal instead). The
// findings go out as plain lines after the wait, as the report does.
void wait_for_typed_keys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  GetConsoleMode(input, &before);
  std::atomic<bool> waited = false;
  bool shift_ended_it = false;
  bool ctrl_c_ended_it = true;
  std::thread typist([&] {
    // Well past the wait's pause, so that its flush has been.
    DWORD mode = 1;
    while (GetConsoleMode(input, &mode) && mode != 0) Sleep(10);
    Sleep(static_cast<DWORD>(key_wait_channel{}.pause.count()) + 1000);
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
  write_to_standard_output(std::string("shift alone") + ended(shift_ended_it) + "ctrl-c" + ended(ctrl_c_ended_it) +
                                    "events left " + std::to_string(left) + "\r\ninput mode " +
                                    (after == before ? "restored" : "changed") + "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  if (scenario == "run" || scenario == "bottom") mark_top_and_bottom_rows();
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
    } else if (scenario == "keys") {
      wait_for_typed_keys();
    } else {
      return 3;
    }
  } catch (const fatal_error& failure) {
    return report(*console, failure);
  }
  console->hand_back();
  return 0;
}
