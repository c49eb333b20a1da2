#pragma once

// The expected output of whole runs, read from tests/data/transcripts.txt
// (the file says its form), for the runs in-process and for those of the
// program in a terminal emulator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "recording_console.hpp"

namespace kestrovan::test_support {

struct run_transcript {
  std::string name;
  time_of_day clock{};
  std::string command_tail;
  std::vector<std::int32_t> occupied;  // none: the run starts with no data file
  bool shows_banner = false;           // false: the command line is refused
  std::vector<shown_text> shown;
};

struct transcript_file {
  std::vector<shown_text> banner;
  std::vector<run_transcript> runs;
};

inline transcript_file read_transcript_file() {
  const std::string path = std::string(KESTROVAN_TESTDATA) + "/transcripts.txt";
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  transcript_file read;
  bool in_banner = false;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    const auto not_understood = [&] {
      return std::runtime_error(path + ":" + std::to_string(number) + ": not understood: " + line);
    };
    // The text of the line: from its first quote to its last.
    const auto quoted = [&] {
      const std::size_t first = line.find('"');
      const std::size_t last = line.rfind('"');
      if (first == std::string::npos || last == first) throw not_understood();
      return line.substr(first + 1, last - first - 1);
    };
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "banner" && read.runs.empty() && !in_banner) {
      in_banner = true;
    } else if (word == "run") {
      in_banner = false;
      run_transcript run;
      std::string clock;
      words >> run.name >> clock;
      char colon1 = 0, colon2 = 0, point = 0;
      std::istringstream parts(clock);
      parts >> run.clock.hours >> colon1 >> run.clock.minutes >> colon2 >> run.clock.seconds >> point >>
          run.clock.hundredths;
      if (!parts || colon1 != ':' || colon2 != ':' || point != '.') throw not_understood();
      run.command_tail = quoted();
      read.runs.push_back(run);
    } else if (read.runs.empty() && !in_banner) {
      throw not_understood();
    } else if (word == "occupied" && !in_banner) {
      for (std::int32_t sector = 0; words >> sector;) read.runs.back().occupied.push_back(sector);
    } else if (word == "banner") {
      read.runs.back().shows_banner = true;
      read.runs.back().shown.insert(read.runs.back().shown.end(), read.banner.begin(), read.banner.end());
    } else {
      std::string kind;
      words >> kind;
      if (kind != "line" && kind != "text") throw not_understood();
      const shown_text shown{std::stoi(word), quoted(), kind == "line"};
      (in_banner ? read.banner : read.runs.back().shown).push_back(shown);
    }
  }
  return read;
}

// The file, read once.
inline const transcript_file& transcripts() {
  static const transcript_file file = read_transcript_file();
  return file;
}

// The run of that name.
inline const run_transcript& transcript(std::string_view name) {
  const auto& runs = transcripts().runs;
  const auto found = std::find_if(runs.begin(), runs.end(), [&](const run_transcript& run) { return run.name == name; });
  if (found == runs.end()) throw std::runtime_error("no run " + std::string(name) + " in transcripts.txt");
  return *found;
}

// The lines of what was shown, each the texts up to a line end: the rows of
// a screen wide enough for every line.
inline std::vector<std::vector<shown_text>> lines_of(const std::vector<shown_text>& shown) {
  std::vector<std::vector<shown_text>> lines(1);
  for (const auto& text : shown) {
    lines.back().push_back(text);
    if (text.line_end) lines.emplace_back();
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The bytes of what was shown where the output is a file: the texts, and
// CR LF for each line end.
inline std::string output_bytes(const std::vector<shown_text>& shown) {
  std::string output;
  for (const auto& text : shown) output += text.text + (text.line_end ? "\r\n" : "");
  return output;
}

}  // namespace kestrovan::test_support
