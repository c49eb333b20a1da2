#include "errors/fatal_report.hpp"

#include <algorithm>

#include "errors/message_table.hpp"

namespace kestrovan {
namespace {

constexpr std::string_view line_end = "\r\n";

void append_hex4(report_text& text, std::uint16_t value) noexcept {
  static constexpr char digits[] = "0123456789ABCDEF";
  const char group[4] = {digits[(value >> 12) & 0xF], digits[(value >> 8) & 0xF], digits[(value >> 4) & 0xF],
                         digits[value & 0xF]};
  text.append({group, 4});
}

}  // namespace

// The longest message and the fixed parts fit with room to spare; a text that
// did not would be cut short rather than overrun the buffer.
void report_text::append(std::string_view text) noexcept {
  const std::size_t count = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.data(), count, bytes_.data() + size_);
  size_ += count;
}

report_text location_text(error_location location) noexcept {
  report_text text;
  append_hex4(text, location.segment);
  text.append(":");
  append_hex4(text, location.offset);
  return text;
}

report_text fatal_report(error_number number, error_location location) noexcept {
  report_text text;
  text.append(line_end);
  text.append(message_text(number));
  text.append(" in ");
  text.append("module ");
  text.append(module_name);
  text.append(" at address ");
  text.append(location_text(location).view());
  text.append(line_end);
  return text;
}

report_text set_up_failure_report(error_number number) noexcept {
  report_text text;
  text.append(line_end);
  text.append(message_text(number));
  text.append(line_end);
  return text;
}

}  // namespace kestrovan
