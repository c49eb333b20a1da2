#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrovan {

// The 126-byte record of one sector of twdata.dat. Only the fields below have
// a meaning to the program; every other byte passes through unchanged.
// Integers are 16-bit little-endian two's complement.
struct sector_record {
  static constexpr std::size_t size = 126;
  static constexpr std::size_t sector_note_length_offset = 42;
  static constexpr std::size_t sector_note_offset = 43;
  static constexpr std::size_t sector_note_width = 41;
  static constexpr std::size_t fighter_count_offset = 104;
  static constexpr std::size_t fighter_owner_offset = 110;
  static constexpr std::size_t fighter_mode_offset = 118;

  std::array<std::uint8_t, size> bytes{};

  std::int16_t fighter_count() const noexcept { return get16(fighter_count_offset); }
  void set_fighter_count(std::int16_t count) noexcept { put16(fighter_count_offset, count); }
  void set_fighter_owner(std::int16_t owner) noexcept { put16(fighter_owner_offset, owner); }
  void set_fighter_mode(std::int16_t mode) noexcept { put16(fighter_mode_offset, mode); }
  void set_sector_note_length(std::uint8_t length) noexcept { bytes[sector_note_length_offset] = length; }

  // Stores the text from the field's first byte, padded with blanks or cut to
  // the field's 41 characters; no terminator.
  void set_sector_note(std::string_view text) noexcept {
    for (std::size_t i = 0; i < sector_note_width; ++i) {
      bytes[sector_note_offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
  }

 private:
  std::int16_t get16(std::size_t at) const noexcept {
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
  }
  void put16(std::size_t at, std::int16_t value) noexcept {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[at] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
};

static_assert(sizeof(sector_record) == sector_record::size);
static_assert(sector_record::sector_note_offset + sector_record::sector_note_width == 84);
static_assert(sector_record::fighter_mode_offset + 2 <= sector_record::size);

}  // namespace kestrovan
