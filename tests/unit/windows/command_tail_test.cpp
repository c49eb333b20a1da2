#include "platform/windows/command_tail.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrovan {
namespace {

// Each argument's wide characters become their UTF-8 bytes, all of them and
// no more: one to four bytes a character.
TEST(CommandLineArgument, BecomesUtf8) {
  const struct {
    const wchar_t* argument;
    std::string bytes;
  } rows[] = {
      {L"", ""},
      {L"M:500", "M:500"},
      {L"\u00e9", "\xc3\xa9"},
      {L"\uff10", "\xef\xbc\x90"},                             // fullwidth digit zero
      {L"M:\uff15\uff10", "M:\xef\xbc\x95\xef\xbc\x90"},
      {L"\U0001F600", "\xf0\x9f\x98\x80"},                     // a surrogate pair
      {L"a\xd800" L"b", "a\xef\xbf\xbd" "b"},                  // an unpaired surrogate
      {L"\xdc00", "\xef\xbf\xbd"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(utf8_of(row.argument), row.bytes) << row.bytes;
  }
}

}  // namespace
}  // namespace kestrovan
