#pragma once

// What the tests of the sector file share: records as bytes, failures planned
// for the first calls of a kind, and the error that an operation raises.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "errors/fatal_error.hpp"
#include "failing_file_calls.hpp"
#include "gamedata/sector_file.hpp"
#include "scratch_directory.hpp"

namespace kestrovan::test_support {

constexpr std::size_t offset_of(std::int32_t sector) { return static_cast<std::size_t>(record_offset(sector)); }

inline bytes bytes_of(const sector_record& record) { return bytes(record.bytes.begin(), record.bytes.end()); }

inline bytes slice(const bytes& content, std::size_t from, std::size_t count) {
  return bytes(content.begin() + static_cast<std::ptrdiff_t>(from),
               content.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline sector_record record_of(const bytes& content) {
  sector_record record;
  std::copy_n(content.begin(), sector_record::size, record.bytes.begin());
  return record;
}

// The first calls of the kind fail, one with each error in turn.
inline std::vector<injected_failure> first_calls_failing(call_kind kind, const std::vector<int>& errors) {
  std::vector<injected_failure> failures;
  for (std::size_t i = 0; i < errors.size(); ++i) failures.push_back({kind, static_cast<int>(i + 1), errors[i]});
  return failures;
}

// The error number that the operation raises, or nullopt when it returns.
template <typename Operation>
std::optional<int> error_of(Operation&& operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const fatal_error& failure) {
    return failure.error_number();
  }
}

}  // namespace kestrovan::test_support
