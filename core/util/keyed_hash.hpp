#pragma once
// A string hash keyed by a random number drawn once per process, so that no file can be crafted
// to make names collide: a polynomial over the string's 32-bit pieces modulo the prime 2^61 - 1,
// evaluated at the key. Two different inputs of n bytes collide with probability at most
// about n / 2^63.
#include <cstdint>
#include <string_view>

namespace wavesift {

// The hash of `s` continued from `seed` (a small number that becomes part of the key, such as
// a parent's position).
uint64_t keyed_hash(uint64_t seed, std::string_view s);

} // namespace wavesift
