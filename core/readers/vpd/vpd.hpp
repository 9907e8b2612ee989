#pragma once
// VPD trace reader. The format is closed: only signal names are recovered, from the sections
// that the header's offset table points at and whose opening bytes look like name tables.
// Every name is one bit wide, the trace has the single time 0 and no values.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "readers/names/harvest.hpp"
#include "readers/names/rules.hpp"
#include "trace/records.hpp"
#include "util/result.hpp"

namespace wavesift::vpd {

Result<TraceData> from_file(const std::string &path);
// The same, from the file's bytes already in memory.
Result<TraceData> from_bytes(std::span<const uint8_t> bytes);

// The name rule, which VPD and WLF share, and the names it finds in a byte range, in order of
// appearance, repeats included.
inline bool is_identifier(std::string_view candidate) {
  return names::is_identifier(candidate, names::kVpdWlfNames);
}
inline std::vector<std::string> extract_identifiers(std::span<const uint8_t> bytes) {
  return names::extract_identifiers(bytes, names::kVpdWlfNames, names::kNameRuns);
}

} // namespace wavesift::vpd
