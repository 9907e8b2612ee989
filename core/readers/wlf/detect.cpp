#include "readers/wlf/detect.hpp"

#include "readers/wlf/wlf.hpp"
#include "util/byte_order.hpp"

namespace wavesift::wlf {

bool looks_like_wlf(std::span<const uint8_t> head, uint64_t file_size) {
  // The header page's fixed fields end at 40, where its strings and names begin.
  constexpr uint16_t kLeastUsedLength = 40;
  if (file_size < kPageSize || file_size % kPageSize != 0 || head.size() < 4) return false;
  const uint16_t used = be16(head, 2);
  return used >= kLeastUsedLength && used <= kPageSize;
}

} // namespace wavesift::wlf
