/*
 * Accepts a head as FSDB when its big-endian word at offset 4 matches either magic; heads under
 * eight bytes fail.
 */
#include "readers/fsdb/detect.hpp"

#include "readers/fsdb/fsdb.hpp"
#include "util/byte_order.hpp"

namespace wavesift::fsdb {

bool looks_like_fsdb(std::span<const uint8_t> head, uint64_t) {
  constexpr size_t kMagicAt = 4;
  if (head.size() < kMagicAt + 4) return false;
  const uint32_t magic = be32(head, kMagicAt);
  return magic == kOlderMagic || magic == kNewerMagic;
}

} // namespace wavesift::fsdb
