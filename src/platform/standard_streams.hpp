#pragma once

#include <string_view>

namespace kestrovan {

// The program's standard streams, which are descriptors 0, 1 and 2 of the C
// runtime on every platform.
inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;

// Makes the standard streams safe before anything is opened: one that names
// nothing is given a place that takes every write and reads as empty, so
// that no file opened later can be taken for it, and a write to standard
// output that the system refuses (a reader gone away, a file grown too big)
// is a failed write, not the end of the program.
void prepare_standard_streams() noexcept;

// Writes all of bytes to standard output as they are, in as few requests as
// it takes. A failed write ends it unreported: the program ignores failures
// of what it writes there.
void write_to_standard_output(std::string_view bytes) noexcept;

}  // namespace kestrovan
