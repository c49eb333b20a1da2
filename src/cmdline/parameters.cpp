#include "cmdline/parameters.hpp"

namespace kestrovan {
namespace {

// The tail as far as the program sees it: up to its first CR or NUL.
std::string_view seen_part(std::string_view command_tail) {
  return command_tail.substr(0, command_tail.find_first_of(std::string_view("\r\0", 2)));
}

}  // namespace

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::string command_line_text(std::string_view command_tail) {
  const std::string_view seen = seen_part(command_tail);
  const auto first = seen.find_first_not_of(' ');
  std::string text(first == std::string_view::npos ? std::string_view() : seen.substr(first));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return text;
}

std::optional<parameters> take_parameters(std::string_view command_tail) {
  if (seen_part(command_tail).size() > command_tail_limit) return std::nullopt;
  const std::string text = command_line_text(command_tail);
  const auto marker = text.find("M:");
  if (marker == std::string::npos) return std::nullopt;

  parameters taken;
  // From position 3 up to the first space, at most three characters kept.
  for (std::size_t i = 2; i < text.size() && text[i] != ' ' && taken.mode_parameter.size() < 3; ++i) {
    taken.mode_parameter += text[i];
  }
  taken.maximum_fighter_count = text.substr(marker + 2);
  return taken;
}

}  // namespace kestrovan
