#include "util/keyed_hash.hpp"

#include <cstring>
#include <random>

namespace wavesift {
namespace {

constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

uint64_t reduce(unsigned __int128 x) {
  uint64_t r = static_cast<uint64_t>(x & kPrime) + static_cast<uint64_t>(x >> 61);
  r = (r & kPrime) + (r >> 61);
  return r >= kPrime ? r - kPrime : r;
}

uint64_t draw_base() {
  std::random_device device;
  const uint64_t bits = (uint64_t{device()} << 32) ^ device();
  return bits % (kPrime - (uint64_t{1} << 32)) + (uint64_t{1} << 32);
}

} // namespace

uint64_t keyed_hash(uint64_t seed, std::string_view s) {
  static const uint64_t base = draw_base();
  // The length goes in first so that strings differing only in zero padding differ.
  uint64_t h = reduce(static_cast<unsigned __int128>(seed % kPrime) * base + s.size());
  size_t k = 0;
  for (; k + 4 <= s.size(); k += 4) {
    uint32_t piece;
    std::memcpy(&piece, s.data() + k, 4);
    h = reduce(static_cast<unsigned __int128>(h) * base + piece);
  }
  if (k < s.size()) {
    uint32_t piece = 0;
    std::memcpy(&piece, s.data() + k, s.size() - k);
    h = reduce(static_cast<unsigned __int128>(h) * base + piece);
  }
  return h;
}

} // namespace wavesift
