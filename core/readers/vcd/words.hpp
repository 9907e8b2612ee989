#pragma once
// Splitting a line into white-space separated words, quickly where the line is ASCII.
#include <limits>
#include <string_view>
#include <vector>

#include "util/text.hpp"

namespace wavesift::vcd {

// text::split_ws(line, out, no limit). Within ASCII, white space is a single byte (space and
// \t to \r), so an ASCII line is split by a plain scan.
inline void split_words(std::string_view line, bool ascii, std::vector<std::string_view> &out) {
  if (!ascii) return text::split_ws(line, out, std::numeric_limits<size_t>::max());
  out.clear();
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const char *p = line.data(), *end = p + line.size();
  for (;;) {
    while (p < end && space(*p))
      ++p;
    if (p == end) return;
    const char *word = p;
    while (p < end && !space(*p))
      ++p;
    out.emplace_back(word, static_cast<size_t>(p - word));
  }
}

} // namespace wavesift::vcd
