#include "signal/digits.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "signal/bitpack.hpp"

namespace wavesift {
namespace {

constexpr uint32_t kMaxExtendedWidth = uint32_t(1) << 20;

// four_state_digit of every byte, looked up rather than branched on per digit.
constexpr std::array<uint8_t, 256> kFourState = [] {
  std::array<uint8_t, 256> table{};
  for (size_t c = 0; c < table.size(); ++c)
    table[c] = static_cast<uint8_t>(four_state_digit(static_cast<char>(c)));
  return table;
}();

} // namespace

ValueView DigitDecoder::decode(std::string_view digits, uint32_t width) {
  if (digits.empty()) return ValueView();
  // A declared width past any real signal's is not trusted to size an extension: a crafted
  // header would otherwise cost gigabytes per change.
  if (width == 0 || (width > kMaxExtendedWidth && width > digits.size()))
    width = static_cast<uint32_t>(std::min<size_t>(digits.size(), UINT32_MAX));
  if (digits.size() > width) digits.remove_prefix(digits.size() - width);
  const LogicBit first = four_state_digit(digits.front());
  const LogicBit fill = first == LogicBit::X || first == LogicBit::Z ? first : LogicBit::Zero;
  const size_t pad = width - digits.size();

  if (all_binary_digits(digits)) {
    if (width <= 64) return ValueView::of_int(pack_binary_digits(digits));
    // Words least significant first, each packed from its 64 digits.
    const size_t words = (width + 63) / 64;
    scratch_.assign(words * 8, 0);
    for (size_t w = 0; w < words && 64 * w < digits.size(); ++w) {
      const size_t end = digits.size() - 64 * w;
      const size_t begin = end > 64 ? end - 64 : 0;
      const uint64_t word = pack_binary_digits(digits.substr(begin, end - begin));
      std::memcpy(scratch_.data() + 8 * w, &word, 8);
    }
    ValueView v;
    v.tag = Tag::Wide;
    v.size = static_cast<uint32_t>(words);
    v.data = scratch_.data();
    return v;
  }

  scratch_.resize(width);
  std::fill_n(scratch_.begin(), pad, static_cast<uint8_t>(fill));
  for (size_t k = 0; k < digits.size(); ++k)
    scratch_[pad + k] = kFourState[static_cast<unsigned char>(digits[k])];
  // Folded nine-state digits (L, H) may leave no X or Z at all: such a value is two-state.
  if (std::none_of(scratch_.begin(), scratch_.end(),
                   [](uint8_t b) { return b > static_cast<uint8_t>(LogicBit::One); })) {
    std::string text(scratch_.size(), '0');
    for (size_t k = 0; k < text.size(); ++k)
      text[k] = static_cast<char>('0' + scratch_[k]);
    return decode(text, width);
  }
  ValueView v;
  v.tag = Tag::Logic;
  v.size = width;
  v.data = scratch_.data();
  return v;
}

} // namespace wavesift
