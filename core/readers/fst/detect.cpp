#include "readers/fst/detect.hpp"

#include "readers/fst/cursor.hpp"
#include "readers/fst/format.hpp"

namespace wavesift::fst {
namespace {

// The header block's section length counts itself and its fields: eight 64-bit numbers (start
// and end time, endianness test, memory used, scope, variable and handle counts, value-change
// section count), the timescale byte, the version and date texts, the file type and time zero.
constexpr uint64_t kHeaderSectionLength = 9 * 8 + 1 + kVersionSize + kDateSize + 1 + 8;
static_assert(kHeaderSectionLength == 329);

} // namespace

bool looks_like_fst(std::span<const uint8_t> head, uint64_t) {
  Cursor cursor(head);
  uint8_t type = 0;
  if (!cursor.u8(type)) return false;
  if (type == static_cast<uint8_t>(BlockType::GzipWrapper))
    return head.size() >= kWrapperHeaderSize;
  uint64_t length = 0;
  return type == static_cast<uint8_t>(BlockType::Header) && cursor.u64be(length) &&
         length == kHeaderSectionLength;
}

} // namespace wavesift::fst
