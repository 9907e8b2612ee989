#pragma once
// FSDB names: the name toolkit under the FSDB rule, and the fallback scan of a file's tail for
// files whose name tables were not found.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "readers/names/harvest.hpp"
#include "readers/names/rules.hpp"

namespace wavesift::fsdb {

// The identifiers among the NUL-terminated runs of the range, in order, duplicates included.
inline std::vector<std::string> extract_identifiers(std::span<const uint8_t> bytes) {
  return names::extract_identifiers(bytes, names::kFsdbNames, names::kNameRuns);
}

// Sequences of NUL-terminated strings that follow a 0x02 byte and begin with a letter. A
// sequence right after a 0x04 byte is passed over, and a string ends the whole scan when the
// range ends inside it. Strings are kept when they pass the tail rule.
std::vector<std::string> tail_names(std::span<const uint8_t> tail);

} // namespace wavesift::fsdb
