#include "readers/fst/damage.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "readers/fst/format.hpp"

namespace wavesift::fst {
namespace {

std::string_view block_name(uint8_t type) {
  switch (static_cast<BlockType>(type)) {
  case BlockType::Header:
    return "header";
  case BlockType::ValueChanges:
  case BlockType::ValueChangesAlias:
  case BlockType::ValueChangesAlias2:
    return "value-change";
  case BlockType::Blackout:
    return "blackout";
  case BlockType::Geometry:
    return "geometry";
  case BlockType::Hierarchy:
  case BlockType::HierarchyLz4:
  case BlockType::HierarchyLz4Duo:
    return "hierarchy";
  case BlockType::GzipWrapper:
    return "gzip wrapper";
  case BlockType::Skip:
    return "unfinished";
  }
  return "";
}

bool is_value_changes(uint8_t type) {
  const auto t = static_cast<BlockType>(type);
  return t == BlockType::ValueChanges || t == BlockType::ValueChangesAlias ||
         t == BlockType::ValueChangesAlias2;
}

// The header's count of value-change blocks sits after its section length, start and end
// times, endianness test, writer memory, scope, variable and handle counts.
constexpr uint64_t kHeaderBlockCountAt = 1 + 8 * 8;

} // namespace

std::string describe_damage(Bytes data) {
  const uint64_t size = data.size();
  if (size == 0) return "the file is empty";
  std::string ending; // how the file ends, when that is not after a whole layout
  uint64_t value_blocks = 0, last = 0;
  std::optional<uint64_t> announced;
  bool geometry = false, hierarchy = false;
  for (uint64_t pos = 0; pos < size;) {
    const uint8_t type = data[pos];
    const std::string_view name = block_name(type);
    if (name.empty()) return ""; // not a block: damage of another kind, for the reader to tell
    const std::string where = std::string(name) + " block at byte " + std::to_string(pos);
    Cursor c(data);
    c.seek(pos + 1);
    uint64_t length = 0, end = 0;
    if (!c.u64be(length)) {
      ending = "the file is truncated at byte " + std::to_string(size) + ", in the length of its " +
               where;
      break;
    }
    if (__builtin_add_overflow(pos + 1, length, &end)) return ""; // a length no file has
    if (end > size) {
      ending = "the file is truncated at byte " + std::to_string(size) + ": its " + where +
               " runs to byte " + std::to_string(end);
      break;
    }
    const auto kind = static_cast<BlockType>(type);
    if (kind == BlockType::Skip && length == 0) {
      ending = "the writer did not finish it: its block at byte " + std::to_string(pos) +
               " is still being written";
      break;
    }
    if (kind == BlockType::GzipWrapper) return ""; // whole: what it holds is the reader's to tell
    if (kind == BlockType::Header) {
      c.seek(pos + kHeaderBlockCountAt);
      if (uint64_t count; c.u64be(count)) announced = count;
    }
    value_blocks += is_value_changes(type);
    geometry = geometry || kind == BlockType::Geometry;
    hierarchy = hierarchy || name == "hierarchy";
    last = pos;
    pos = end; // past the type byte at least, so the walk ends
  }
  // Value-change blocks are counted only where the header's count is known.
  std::string blocks;
  if (announced && value_blocks < *announced)
    blocks = "it holds " + (value_blocks ? std::to_string(value_blocks) : std::string("no")) +
             " complete value-change blocks of the " + std::to_string(*announced) +
             " its header announces";
  else if (announced && value_blocks == 0 && !ending.empty())
    blocks = "it holds no complete value-change block";
  if (ending.empty() && geometry && hierarchy && blocks.empty()) return ""; // whole
  if (ending.empty())
    ending = "the file ends at byte " + std::to_string(size) + ", after its " +
             std::string(block_name(data[last])) + " block at byte " + std::to_string(last);
  return blocks.empty() ? ending : ending + "; " + blocks;
}

} // namespace wavesift::fst
