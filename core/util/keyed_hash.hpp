#pragma once
// Hashes keyed by random numbers drawn once per process, so that no file can be crafted to make
// its names collide: a string hash that multiplies and folds the string's 8-byte words with the
// keys, and a path hash that is a polynomial over the hashes of a path's components, evaluated
// at a random point modulo the prime 2^61 - 1, so that a path's hash follows from its parent's
// in one step. Both are inline: name lookups hash every component of a name.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wavesift {

namespace keyed_hash_detail {

inline constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

struct Keys {
  uint64_t word[3];
  uint64_t point; // where the path polynomial is evaluated: 2^32 <= point < kPrime
};
Keys draw_keys();
// Drawn when the program (or module) is loaded, before any name is hashed.
inline const Keys kKeys = draw_keys();

// The 128-bit product folded to 64 bits.
inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

template <class Word> uint64_t load(const char *p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

} // namespace keyed_hash_detail

inline uint64_t keyed_hash(std::string_view s) {
  using namespace keyed_hash_detail;
  const Keys &k = kKeys;
  const char *p = s.data();
  size_t n = s.size();
  uint64_t h = k.word[0] ^ fold_multiply(n ^ k.word[1], k.word[2]);
  for (; n > 16; p += 16, n -= 16)
    h = fold_multiply(load<uint64_t>(p) ^ k.word[1], load<uint64_t>(p + 8) ^ h);
  // The last 1 to 16 bytes as two words, read in place (overlapping where they are fewer):
  // the length is already in h.
  uint64_t a = 0, b = 0;
  if (n > 8) {
    a = load<uint64_t>(p);
    b = load<uint64_t>(p + n - 8);
  } else if (n >= 4) {
    a = load<uint32_t>(p);
    b = load<uint32_t>(p + n - 4);
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<uint8_t>(p[i])}; };
    a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
  }
  h = fold_multiply(a ^ k.word[1], b ^ h);
  return fold_multiply(h ^ k.word[2], k.word[0]);
}

// The hash of the empty sequence of components, and of a sequence extended by one component
// whose keyed_hash is `component`. Two different sequences of n components collide with
// probability about n / 2^61 (when their components' hashes differ).
inline constexpr uint64_t kEmptyPathHash = 1;

inline uint64_t extend_path_hash(uint64_t path, uint64_t component) {
  using namespace keyed_hash_detail;
  const unsigned __int128 x = static_cast<unsigned __int128>(path) * kKeys.point + (component >> 4);
  uint64_t r = static_cast<uint64_t>(x & kPrime) + static_cast<uint64_t>(x >> 61);
  r = (r & kPrime) + (r >> 61);
  return r >= kPrime ? r - kPrime : r;
}

} // namespace wavesift
