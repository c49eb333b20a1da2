#include "platform/command_tail.hpp"

#include <windows.h>

#include <cwchar>
#include <new>
#include <vector>

#include "cmdline/parameters.hpp"
#include "platform/windows/command_tail.hpp"

// The command tail is the arguments as the C runtime splits the command line,
// joined again by single spaces, as on POSIX. The runtime of MinGW-w64 can
// also expand wildcards in them, as no Windows shell does: not here, so that
// "M:*" and the like reach the program as they were typed.
extern "C" {
int _dowildcard = 0;
}

// The C runtime's split of the command line into wide arguments, the one that
// it makes for a wmain (msvcrt.dll's). Its last argument is only read.
struct runtime_start_info {
  int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              runtime_start_info* start_info);

namespace kestrovan {

std::string utf8_of(const wchar_t* argument) {
  const auto length = static_cast<int>(std::wcslen(argument));
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, argument, length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, length, text.data(), size, nullptr, nullptr);
  return text;
}

// The arguments that the runtime passed to main went through the ANSI code
// page: they are not used.
std::string program_command_tail(int, char**) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  runtime_start_info start_info{0};
  if (__wgetmainargs(&count, &wide, &environment, _dowildcard, &start_info) < 0 || wide == nullptr) {
    throw std::bad_alloc();
  }
  std::vector<std::string> arguments;
  std::vector<const char*> values;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
  for (const std::string& argument : arguments) values.push_back(argument.c_str());
  return command_tail(count, values.data());
}

}  // namespace kestrovan
