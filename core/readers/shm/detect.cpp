/*
 * Recognises SHM files by the big-endian magic word in their first four bytes.
 */
#include "readers/shm/detect.hpp"

#include "util/byte_order.hpp"

namespace wavesift::shm {

bool looks_like_shm(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= 4 && be32(head, 0) == 0xA19511BF;
}

} // namespace wavesift::shm
