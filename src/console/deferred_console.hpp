#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.hpp"

namespace kestrovan {

// What the run shows while it holds the run lock, which must not wait on
// whatever reads the output (a terminal paused with Ctrl-S, a stalled pipe):
// the operations kept in their order, and show_kept passes them on to the
// console. A colour goes on to that console at once as well, so that a
// colour number out of range is raised where it is set; it is set there
// again in its turn. No clear: the run clears the screen before it searches.
class deferred_console {
 public:
  // Room for `operations` operations and `text_bytes` bytes of their texts,
  // in two allocations made here.
  deferred_console(text_console& shown, std::size_t operations, std::size_t text_bytes) : shown_(shown) {
    kept_.reserve(operations);
    texts_.reserve(text_bytes);
  }

  void set_colour(int colour_number, call_site where);
  void show_text(std::string_view text) { keep(operation::text, text); }
  void show_line(std::string_view text) { keep(operation::line, text); }

  // What was kept, passed on in order and forgotten; allocates nothing of
  // its own.
  void show_kept();

 private:
  enum class operation : unsigned char { colour, text, line };
  struct kept_operation {
    operation what;
    int colour_number;
    call_site where;
    std::size_t length;  // of its text, which follows the texts before it in texts_
  };

  void keep(operation what, std::string_view text = {}, int colour_number = 0, call_site where = {});

  text_console& shown_;
  std::vector<kept_operation> kept_;
  std::string texts_;
};

}  // namespace kestrovan
