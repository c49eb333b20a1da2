/*
 * Checks the texts of a fatal error: the message for a number, the location, and the whole report
 * built from the two. The first test puts each number through message_text and then fatal_report,
 * so a fault in the frame around the message shows apart from one in the message itself. The
 * others take the format of the location alone, and the report that has no location.
 */
#include "errors/fatal_report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors/message_table.hpp"

namespace kestrovan {
namespace {

TEST(FatalReport, ShowsTheMessageOfEveryNumberOfTheTable) {
  const struct {
    // Held as a raw byte, so that rows can ask for numbers that have no message of their own, such
    // as 62.
    std::uint8_t number;
    const char* message;
  } cases[] = {{5, "Illegal function call"},
               {6, "Overflow"},
               {7, "Out of memory"},
               {13, "Type mismatch"},
               {14, "Out of string space"},
               {25, "Device fault"},
               {52, "Bad file name or number"},
               {53, "File not found"},
               {55, "File already open"},
               {57, "Device I/O error"},
               {61, "Disk full"},
               {63, "Bad record number"},
               {67, "Too many files"},
               {68, "Device unavailable"},
               {70, "Permission denied"},
               {71, "Disk not ready"},
               {72, "Disk-media error"},
               {75, "Path/File access error"},
               {76, "Path not found"},
               {200, "No sector free of fighters"},
               {255, "Unprintable error"},
               // Numbers without a row of their own.
               {1, "Unprintable error"},
               {4, "Unprintable error"},
               {62, "Unprintable error"},
               {254, "Unprintable error"},
               {0, "Unprintable error"}};
  for (const auto& c : cases) {
    const auto number = static_cast<error_number>(c.number);
    // The unary plus promotes the byte to int: a failure prints 53, not the character '5'.
    EXPECT_EQ(message_text(number), c.message) << +c.number;
    EXPECT_EQ(fatal_report(number, {0x1A5C, 0x0042}).view(),
              std::string("\r\n") + c.message + " in module KESTROV  at address 1A5C:0042\r\n")
        << +c.number;
  }
}

TEST(FatalReport, ShowsTheLocationAsTwoGroupsOfFourUpperCaseHexDigits) {
  const struct {
    // The rows pin the zero padding (7 gives 0007) and the order of the groups: 0A0B:1000 would
    // fail if they were swapped.
    error_location location;
    const char* text;
  } cases[] = {{{0x1A5C, 0x00FF}, "1A5C:00FF"},
               {{0x1A5C, 0x0007}, "1A5C:0007"},
               {{0x0000, 0x0000}, "0000:0000"},
               {{0xFFFF, 0xABCD}, "FFFF:ABCD"},
               {{0x0A0B, 0x1000}, "0A0B:1000"}};
  for (const auto& c : cases) EXPECT_EQ(location_text(c.location).view(), c.text) << c.text;
}

TEST(FatalReport, SetUpFailureHasNoModuleAndNoLocation) {
  EXPECT_EQ(set_up_failure_report(error_number::out_of_memory).view(), "\r\nOut of memory\r\n");
}

}  // namespace
}  // namespace kestrovan
