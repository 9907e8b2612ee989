/*
 * Turns '0'/'1' digit text into integers or four-state bit lists. It tests and packs eight
 * characters at a time as one 64-bit word, then handles the rest one character at a time.
 */
#include "signal/bitpack.hpp"

#include <algorithm>
#include <cstring>

namespace wavesift {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Eight digit characters, all '0' or '1'?
bool all_binary(uint64_t w) {
  // Masking off each byte's low bit leaves 0x30 in every byte exactly when each byte is 0x30 or
  // 0x31.
  return (w & ~kOnes) == 0x30 * kOnes;
}

// Eight '0'/'1' characters to a byte, the first character as the top bit.
uint64_t pack8(uint64_t w) {
  // Each byte's 0 or 1, times this constant, lands character k at bit 63 - k, given the first
  // character in the lowest byte as memcpy loads it on a little-endian machine; "10000001" gives
  // 0x81.
  return ((w & kOnes) * 0x8040201008040201ull) >> 56;
}

bool is_xz(char c) {
  return c == 'x' || c == 'X' || c == 'z' || c == 'Z';
}

} // namespace

bool has_xz_digit(std::string_view digits) {
  size_t i = 0;
  // Dumps are mostly plain 0/1 digits: skip them eight at a time.
  for (; i + 8 <= digits.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, digits.data() + i, 8);
    // The first word holding another character ends the fast scan; from there each character is
    // checked alone.
    if (!all_binary(w)) break;
  }
  return std::any_of(digits.begin() + static_cast<ptrdiff_t>(i), digits.end(), is_xz);
}

bool all_binary_digits(std::string_view digits) {
  size_t i = 0;
  for (; i + 8 <= digits.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, digits.data() + i, 8);
    if (!all_binary(w)) return false;
  }
  return std::all_of(digits.begin() + static_cast<ptrdiff_t>(i), digits.end(),
                     [](char c) { return c == '0' || c == '1'; });
}

uint64_t pack_binary_digits(std::string_view digits) {
  // Of 70 digits, the first 6 are dropped.
  if (digits.size() > 64) digits.remove_prefix(digits.size() - 64);
  uint64_t n = 0;
  size_t i = 0;
  for (; i + 8 <= digits.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, digits.data() + i, 8);
    if (!all_binary(w)) break;
    n = (n << 8) | pack8(w);
  }
  for (; i < digits.size(); ++i)
    n = (n << 1) | (digits[i] == '1' ? 1 : 0);
  return n;
}

SignalValue parse_binary_str(std::string_view text) {
  if (!text.empty() && (text.front() == 'b' || text.front() == 'B')) text.remove_prefix(1);
  if (text.empty()) return SignalValue();
  // Logic gets one bit per digit, with no width extension; otherwise, for example, "b1010" packs
  // to 10.
  if (has_xz_digit(text)) {
    Bits bits(text.size());
    std::transform(text.begin(), text.end(), bits.begin(), logic_bit_from_char);
    return SignalValue::of_logic(std::move(bits));
  }
  return SignalValue::of_int(pack_binary_digits(text));
}

} // namespace wavesift
