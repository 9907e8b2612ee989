/*
 * VPD is recognised only by its little-endian magic at offset 0; the size goes unused.
 */
#include "readers/vpd/detect.hpp"

#include "util/byte_order.hpp"

namespace wavesift::vpd {

bool looks_like_vpd(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= 4 && le32(head, 0) == 0x12345678;
}

} // namespace wavesift::vpd
