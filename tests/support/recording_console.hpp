#pragma once

// A text_console that keeps what the run shows, each text with the colour it
// was shown in, for whole runs driven in-process.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.hpp"

namespace kestrovan::test_support {

struct shown_text {
  int colour;
  std::string text;
  bool line_end;  // shown with show_line
  friend bool operator==(const shown_text&, const shown_text&) = default;
  friend void PrintTo(const shown_text& shown, std::ostream* out) {
    *out << shown.colour << (shown.line_end ? " line \"" : " text \"") << shown.text << '"';
  }
};

class recording_console final : public text_console {
 public:
  void clear_screen() override { ++screen_clears; }
  void set_colour(int colour_number, call_site where) override {
    colour = colour_number;
    colour_sites.push_back(where);
  }
  void show_text(std::string_view text) override { shown.push_back({colour, std::string(text), false}); }
  void show_line(std::string_view text) override { shown.push_back({colour, std::string(text), true}); }
  void abandon_output() override { ++abandoned; }
  void hand_back() override { ++handed_back; }

  // The texts run together, "\n" after each shown line.
  std::string transcript() const {
    std::string text;
    for (const auto& item : shown) text += item.text + (item.line_end ? "\n" : "");
    return text;
  }

  int colour = 7;  // light grey, as the console starts
  int screen_clears = 0;
  int abandoned = 0;
  int handed_back = 0;
  std::vector<shown_text> shown;
  std::vector<call_site> colour_sites;  // of every set_colour, in turn
};

}  // namespace kestrovan::test_support
