/*
 * Queues console operations with their texts joined in one string, then replays them in order,
 * cutting each text out by its length.
 */
#include "console/deferred_console.hpp"

namespace kestrovan {

void deferred_console::set_colour(int colour_number, call_site where) {
  // Comes first: a number out of range raises here and is never kept.
  shown_.set_colour(colour_number, where);
  keep(operation::colour, {}, colour_number, where);
}

void deferred_console::keep(operation what, std::string_view text, int colour_number, call_site where) {
  kept_.push_back({what, colour_number, where, text.size()});
  texts_.append(text);
}

void deferred_console::show_kept() {
  std::size_t at = 0;
  for (const kept_operation& kept : kept_) {
    const std::string_view text = std::string_view(texts_).substr(at, kept.length);
    // A colour has length 0 and leaves the offset alone.
    at += kept.length;
    switch (kept.what) {
      case operation::colour: shown_.set_colour(kept.colour_number, kept.where); break;
      case operation::text: shown_.show_text(text); break;
      case operation::line: shown_.show_line(text); break;
    }
  }
  kept_.clear();
  texts_.clear();
}

}  // namespace kestrovan
