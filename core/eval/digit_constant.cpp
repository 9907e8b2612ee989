/*
 * Parses a binary digit string into a value that keeps every digit. A first pass rejects unknown
 * characters and notes any x or z. Then the digits become Logic bits or are packed into 64-bit
 * words.
 */
#include "eval/digit_constant.hpp"

namespace wavesift {

std::optional<SignalValue> value_from_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  bool two_state = true;
  for (const char c : digits) {
    switch (c) {
    case '0':
    case '1':
      break;
    case 'x':
    case 'X':
    case 'z':
    case 'Z':
      two_state = false;
      break;
    default:
      return std::nullopt;
    }
  }
  if (!two_state) {
    Bits bits;
    bits.reserve(digits.size());
    for (const char c : digits)
      bits.push_back(logic_bit_from_char(c));
    return SignalValue::of_logic(std::move(bits));
  }
  Words words((digits.size() + 63) / 64, 0);
  for (size_t k = 0; k < digits.size(); ++k)
    if (digits[digits.size() - 1 - k] == '1') words[k / 64] |= uint64_t{1} << (k % 64);
  if (words.size() == 1) return SignalValue::of_int(words[0]);
  return SignalValue::of_wide(std::move(words));
}

} // namespace wavesift
