/*
 * Reads only names from a VPD file. After checking size and magic, it takes section starts from an
 * offset table in the header and keeps each section whose first 128 bytes look like a name table.
 * Every identifier found in a kept section is added to the names, and the implied scopes are
 * listed. The trace holds no values, only a single time step at 0.
 */
#include "readers/vpd/vpd.hpp"

#include <algorithm>
#include <cstdio>

#include "readers/names/found.hpp"
#include "util/byte_order.hpp"
#include "util/read_file.hpp"

namespace wavesift::vpd {
namespace {

constexpr uint32_t kMagic = 0x12345678;
constexpr size_t kMinSize = 128;
// Twenty 32-bit slots from byte 48 end at byte 128, the header size.
constexpr size_t kOffsetTable = 48;
constexpr size_t kOffsetSlots = 20;
constexpr size_t kHeadSize = 128;

// Section starts: table slots that point past the header and inside the file, ascending, once.
std::vector<size_t> section_offsets(std::span<const uint8_t> bytes) {
  std::vector<size_t> offsets;
  for (size_t j = 0; j < kOffsetSlots; ++j) {
    const size_t at = kOffsetTable + 4 * j;
    if (bytes.size() < at + 4) break;
    const size_t v = le32(bytes, at);
    // Offsets inside the header or past the end are dropped.
    if (v > kHeadSize && v < bytes.size()) offsets.push_back(v);
  }
  // Sorted and deduplicated so that each section runs up to the next start: slots 200, 500 and 200
  // give [200, 500) and [500, end).
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

// Name tables announce themselves by a folded-hierarchy or mask keyword in a head string, or
// else by a head already dense with names.
bool holds_names(std::span<const uint8_t> head) {
  size_t pos = 0;
  while (const auto run = names::next_run(head, pos, names::kVpdHeadStrings)) {
    // Runs shorter than three bytes are passed over.
    if (run->size() < 3) continue;
    if (run->find("FoldedTop") != std::string_view::npos ||
        run->find("WithMask") != std::string_view::npos)
      return true;
  }
  size_t found = 0;
  names::for_each_identifier(head, names::kVpdWlfNames, names::kNameRuns,
                             [&](std::string_view) { ++found; });
  // More than three identifiers in the head count as a name table.
  return found > 3;
}

} // namespace

Result<TraceData> from_bytes(std::span<const uint8_t> bytes) {
  // Anything shorter cannot hold the header and its offset table.
  if (bytes.size() < kMinSize) return Error{"VPD file too small"};
  if (const uint32_t magic = le32(bytes, 0); magic != kMagic) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", magic);
    return Error{std::string("Not a VPD file (magic=0x") + hex + ")"};
  }

  TraceData t;
  const std::vector<size_t> offsets = section_offsets(bytes);
  for (size_t k = 0; k < offsets.size(); ++k) {
    // The last section runs to the end of the file.
    const size_t end = k + 1 < offsets.size() ? offsets[k + 1] : bytes.size();
    const auto section = bytes.subspan(offsets[k], end - offsets[k]);
    if (!holds_names(section.first(std::min(section.size(), kHeadSize)))) continue;
    names::for_each_identifier(
        section, names::kVpdWlfNames, names::kNameRuns,
        [&](std::string_view name) { names::add_found_name(t.names, name); });
  }
  names::list_implied_scopes(t.names);
  // One step at 0, so the names have a time to stand at.
  t.timestamps = {0};
  return t;
}

Result<TraceData> from_file(const std::string &path) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return Error{bytes.error()};
  return from_bytes(bytes.value());
}

} // namespace wavesift::vpd
