#pragma once
// Crafted names of many dotted levels: the shape whose scope list grows with the square of the
// name's length, for the tests of the scope budget.
#include <cstddef>
#include <string>
#include <vector>

namespace wavesift::test_support {

// `segment` repeated levels + 1 times, joined by '.': "a.a.a" for ('a', 2).
inline std::string dotted_name(char segment, size_t levels) {
  std::string name(1, segment);
  name.reserve(2 * levels + 1);
  for (size_t k = 0; k < levels; ++k)
    name += {'.', segment};
  return name;
}

// The bytes of text a list of scope paths holds.
inline size_t text_bytes(const std::vector<std::string> &paths) {
  size_t total = 0;
  for (const std::string &p : paths)
    total += p.size();
  return total;
}

} // namespace wavesift::test_support
