#include "cmdline/parameters.hpp"

namespace kestrovan {

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail.substr(0, tail.find('\r'));
}

std::string command_line_text(std::string_view command_tail) {
  command_tail = command_tail.substr(0, command_tail.find_first_of(std::string_view("\r\0", 2)));
  const auto first = command_tail.find_first_not_of(' ');
  std::string text(first == std::string_view::npos ? std::string_view() : command_tail.substr(first));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return text;
}

std::optional<parameters> take_parameters(std::string_view command_tail) {
  if (command_tail.size() > command_tail_limit) return std::nullopt;
  const std::string text = command_line_text(command_tail);
  const auto marker = text.find("M:");
  if (marker == std::string::npos) return std::nullopt;

  parameters taken;
  // From position 3 up to the first space, at most three characters kept.
  for (std::size_t i = 2; i < text.size() && text[i] != ' '; ++i) {
    if (taken.mode_parameter.size() == 3) break;
    taken.mode_parameter += text[i];
  }
  taken.maximum_fighter_count = text.substr(marker + 2);
  return taken;
}

}  // namespace kestrovan
