#pragma once
// Splitting a line into white-space separated words, quickly where the line is ASCII.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "util/text.hpp"

namespace wavesift::vcd {

// Past the leading eight-byte blocks of [p, end) that hold no byte up to ' ' (ASCII white
// space is such a byte): long digit strings are passed over a word at a time, not a byte.
inline const char *past_no_space_run(const char *p, const char *end) {
  constexpr uint64_t kEachByte = 0x0101010101010101ull;
  while (end - p >= 8) {
    uint64_t block;
    std::memcpy(&block, p, 8);
    // Nonzero when some byte is below 0x21.
    if ((block - kEachByte * 0x21) & ~block & (kEachByte * 0x80)) return p;
    p += 8;
  }
  return p;
}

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
    p = past_no_space_run(p, end);
    while (p < end && !space(*p))
      ++p;
    out.emplace_back(word, static_cast<size_t>(p - word));
  }
}

} // namespace wavesift::vcd
