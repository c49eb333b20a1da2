#pragma once

#include <string>
#include <string_view>

#include "console/colour.hpp"
#include "console/text_console.hpp"

namespace kestrovan {

// The console when standard output is not the screen: the texts as plain
// bytes, CR LF for each line end, no colour, each operation in one write.
// The fit test is the screen's, on a line of `width` columns, without the
// deferred wrap: a text longer than the rest of the line starts a new one,
// unless it starts the line, and is written as one run of bytes.
// clear_screen blanks the screen beside it, when there is one, in the
// current colour; the hand-back blanks it again from its cursor on in its own
// colours. The platform gives the byte sink and the screen.
class plain_console : public text_console {
 public:
  explicit plain_console(int width) noexcept : width_(width) {}

  void clear_screen() override;
  void set_colour(int colour_number, call_site where) override;
  void show_text(std::string_view text) override;
  void show_line(std::string_view text) override;
  void hand_back() override;

 private:
  void show(std::string_view text, bool line_end);

  // All of bytes to standard output; a failed write is ignored.
  virtual void write(std::string_view bytes) noexcept = 0;
  // Blanks the screen in `blank`; false when there is no screen to blank.
  virtual bool clear(attribute blank) = 0;
  // Blanks the screen from its cursor on, in its own colours.
  virtual void hand_back_screen() noexcept = 0;

  int width_;
  int column_ = 1;  // on the line that standard output has
  std::string pending_;
  attribute attribute_ = light_grey_on_black;
  bool cleared_ = false;
};

}  // namespace kestrovan
