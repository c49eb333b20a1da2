#pragma once

// A fresh directory that is the current directory for the life of the
// object, with helpers to fill it and to take a picture of what it holds.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrovan::test_support {

using bytes = std::vector<std::uint8_t>;

class scratch_directory {
 public:
  scratch_directory() : previous_(std::filesystem::current_path()) {
    // A name that no other directory has: tests may run side by side.
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int tries = 0;; ++tries) {
      path_ = std::filesystem::temp_directory_path() / ("kestrovan-unit." + std::to_string(names()));
      if (std::filesystem::create_directory(path_)) break;
      if (tries == 100) throw std::runtime_error("no scratch directory could be made");
    }
    std::filesystem::current_path(path_);
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline void write_file(const std::string& name, const bytes& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

inline bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry of the current directory with its bytes (directories empty).
inline std::map<std::string, bytes> directory_contents() {
  std::map<std::string, bytes> contents;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_regular_file() ? read_file(name) : bytes{};
  }
  return contents;
}

// length bytes that differ from their neighbours, so a misplaced record shows.
inline bytes patterned_bytes(std::size_t length) {
  bytes content(length);
  for (std::size_t i = 0; i < length; ++i) content[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + 3) % 256);
  return content;
}

}  // namespace kestrovan::test_support
