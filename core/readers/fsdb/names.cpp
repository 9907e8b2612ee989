/*
 * Walks the range once, skipping single bytes until a sequence starts. It then reads
 * NUL-terminated printable strings until one is not closed by NUL.
 */
#include "readers/fsdb/names.hpp"

#include <string_view>

namespace wavesift::fsdb {

std::vector<std::string> tail_names(std::span<const uint8_t> r) {
  const size_t n = r.size();
  std::vector<std::string> out;
  size_t i = 0;
  while (i < n) {
    if (!(i + 1 < n && r[i] == 0x02 && names::is_ascii_letter(static_cast<char>(r[i + 1])))) {
      ++i;
      continue;
    }
    // Passed-over strings are still walked, so the scan resumes after them.
    const bool pass_over = i != 0 && r[i - 1] == 0x04;
    size_t j = i + 1;
    for (;;) {
      if (j >= n || !names::is_printable(r[j])) break;
      const size_t k = names::printable_end(r, j);
      // A string cut off by the range's end discards nothing already found.
      if (k == n) return out;
      if (r[k] != 0x00) {
        j = k;
        break;
      }
      const std::string_view s(reinterpret_cast<const char *>(r.data()) + j, k - j);
      if (!pass_over && names::is_identifier(s, names::kFsdbTailNames)) out.emplace_back(s);
      j = k + 1;
    }
    i = j; // the byte that ended the sequence may start the next one
  }
  return out;
}

} // namespace wavesift::fsdb
