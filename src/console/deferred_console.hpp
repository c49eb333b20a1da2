#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.hpp"

namespace kestrovan {

// A console that shows nothing yet: it keeps the operations, in their order,
// and show_kept passes them on to the console underneath. For what the run
// shows while it holds the run lock, which must not wait on whatever reads
// the output (a terminal paused with Ctrl-S, a stalled pipe). A colour goes
// on to that console at once as well, so that a colour number out of range
// is raised where it is set; it is set there again in its turn.
class deferred_console final : public text_console {
 public:
  // Room for what the run keeps, in two allocations.
  explicit deferred_console(text_console& shown) : shown_(shown) {
    kept_.reserve(8);
    texts_.reserve(128);
  }

  void clear_screen() override { keep(operation::clear); }
  void set_colour(int colour_number, call_site where) override;
  void show_text(std::string_view text) override { keep(operation::text, text); }
  void show_line(std::string_view text) override { keep(operation::line, text); }

  // What was kept, passed on in order and forgotten; allocates nothing of
  // its own.
  void show_kept();

 private:
  enum class operation : unsigned char { clear, colour, text, line };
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
