/*
 * Draws the keys from std::random_device; each word key is made odd, and the path point lands in
 * [2^32, kPrime).
 */
#include "util/keyed_hash.hpp"

#include <random>

namespace wavesift::keyed_hash_detail {

Keys draw_keys() {
  std::random_device device;
  auto draw = [&] { return (uint64_t{device()} << 32) ^ device(); };
  Keys out{{draw() | 1, draw() | 1, draw() | 1}, 0};
  out.point = draw() % (kPrime - (uint64_t{1} << 32)) + (uint64_t{1} << 32);
  return out;
}

} // namespace wavesift::keyed_hash_detail
