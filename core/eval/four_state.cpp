#include "eval/four_state.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>

namespace wavesift {
namespace {

enum class Truth : uint8_t { False, True, Unknown };

ValueView int_view(bool x) {
  return ValueView::of_int(x);
}

bool is_vector(const ValueView &v) {
  return v.tag == Tag::Int || v.tag == Tag::Wide || v.tag == Tag::Logic;
}

uint64_t width_of(const ValueView &v) {
  switch (v.tag) {
  case Tag::Int:
    return 64;
  case Tag::Wide:
    return uint64_t{64} * v.size;
  default:
    return v.size;
  }
}

uint64_t words_of(const ValueView &v) {
  return (width_of(v) + 63) / 64;
}

// Digit k of a vector counted from the least significant end; 0 past its width.
LogicBit digit(const ValueView &v, uint64_t k) {
  if (k >= width_of(v)) return LogicBit::Zero;
  switch (v.tag) {
  case Tag::Int:
    return static_cast<LogicBit>((v.num >> k) & 1);
  case Tag::Wide:
    return static_cast<LogicBit>((v.word(k / 64) >> (k % 64)) & 1);
  default:
    return v.bit(v.size - 1 - k);
  }
}

bool is_unknown_digit(LogicBit b) {
  return b == LogicBit::X || b == LogicBit::Z;
}

// Whether any of the digits from..from+count-1 (least significant first) is X or Z.
bool has_unknown_digit(const ValueView &v, uint64_t from = 0, uint64_t count = UINT64_MAX) {
  if (v.tag != Tag::Logic || from >= v.size) return false;
  const uint64_t end = count >= v.size - from ? v.size : from + count;
  for (uint64_t k = from; k < end; ++k)
    if (is_unknown_digit(v.bit(v.size - 1 - k))) return true;
  return false;
}

// No number to compare: absent, or a vector with an X or Z digit.
bool is_unknown(const ValueView &v) {
  return v.tag == Tag::NoValue || has_unknown_digit(v);
}

// Digits from..from+63 of a two-state vector as a number (digit `from` is bit 0).
uint64_t bits64(const ValueView &v, uint64_t from) {
  switch (v.tag) {
  case Tag::Int:
    return from < 64 ? v.num >> from : 0;
  case Tag::Wide: {
    auto word = [&](uint64_t k) { return k < v.size ? v.word(k) : 0; };
    const uint64_t k = from / 64, shift = from % 64;
    if (shift == 0) return word(k);
    return (word(k) >> shift) | (word(k + 1) << (64 - shift));
  }
  default: {
    uint64_t n = 0;
    for (uint64_t k = 64; k-- > 0;)
      n = (n << 1) | (digit(v, from + k) == LogicBit::One ? 1 : 0);
    return n;
  }
  }
}

std::strong_ordering compare_unsigned(const ValueView &a, const ValueView &b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) return a.num <=> b.num;
  for (uint64_t k = std::max(words_of(a), words_of(b)); k-- > 0;) {
    const uint64_t x = bits64(a, 64 * k), y = bits64(b, 64 * k);
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

// Bits 64k..64k+63 of mantissa * 2^shift.
uint64_t shifted_word(uint64_t mantissa, int64_t shift, uint64_t k) {
  const int64_t s = shift - static_cast<int64_t>(64 * k);
  if (s >= 64 || s <= -64) return 0;
  return s >= 0 ? mantissa << s : mantissa >> -s;
}

// A two-state vector against a real, exactly: no rounding of either side.
std::partial_ordering compare_with_real(const ValueView &v, double r) {
  if (std::isnan(r)) return std::partial_ordering::unordered;
  if (r < 0) return std::partial_ordering::greater;
  if (std::isinf(r)) return std::partial_ordering::less;
  // The integer part is mantissa * 2^shift exactly, with mantissa below 2^53.
  const double whole = std::floor(r);
  int exponent = 0;
  const double fraction = std::frexp(whole, &exponent);
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int64_t shift = exponent - 53;
  if (shift < 0) { // an integer: only zero bits shift out
    mantissa >>= -shift;
    shift = 0;
  }
  const uint64_t real_words = (static_cast<uint64_t>(shift) + 53) / 64 + 1;
  for (uint64_t k = std::max(words_of(v), real_words); k-- > 0;) {
    const uint64_t x = bits64(v, 64 * k), y = shifted_word(mantissa, shift, k);
    if (x != y) return x <=> y;
  }
  return whole == r ? std::partial_ordering::equivalent : std::partial_ordering::less;
}

// Two known operands, at least one of them Real, the other Real or a two-state vector.
std::partial_ordering compare_numbers(const ValueView &a, const ValueView &b) {
  if (a.tag == Tag::Real && b.tag == Tag::Real) return a.real <=> b.real;
  if (a.tag == Tag::Real) return 0 <=> compare_with_real(b, a.real);
  return compare_with_real(a, b.real);
}

bool involves(Tag tag, const ValueView &a, const ValueView &b) {
  return a.tag == tag || b.tag == tag;
}

// == of two operands that are neither absent nor have an X or Z digit.
bool known_equal(const ValueView &a, const ValueView &b) {
  if (involves(Tag::Text, a, b)) return a.tag == b.tag && a.text() == b.text();
  if (involves(Tag::Real, a, b)) return compare_numbers(a, b) == 0;
  return compare_unsigned(a, b) == 0;
}

// ===: the same digits after zero-extension, X and Z included.
bool identical(const ValueView &a, const ValueView &b) {
  if (involves(Tag::NoValue, a, b)) return a.tag == b.tag;
  if (involves(Tag::Text, a, b)) return a.tag == b.tag && a.text() == b.text();
  const bool unknown = has_unknown_digit(a) || has_unknown_digit(b);
  if (involves(Tag::Real, a, b)) return !unknown && compare_numbers(a, b) == 0;
  if (!unknown) return compare_unsigned(a, b) == 0;
  const uint64_t width = std::max(width_of(a), width_of(b));
  for (uint64_t k = 0; k < width; ++k)
    if (digit(a, k) != digit(b, k)) return false;
  return true;
}

Truth truth_of(const ValueView &v) {
  switch (v.tag) {
  case Tag::Logic: {
    bool unknown = false;
    for (size_t k = 0; k < v.size; ++k) {
      const LogicBit b = v.bit(k);
      if (b == LogicBit::One) return Truth::True;
      unknown = unknown || is_unknown_digit(b);
    }
    return unknown ? Truth::Unknown : Truth::False;
  }
  case Tag::NoValue:
    return Truth::Unknown;
  default:
    return is_true(v) ? Truth::True : Truth::False;
  }
}

} // namespace

ValueView logic_not(const ValueView &a) {
  const Truth t = truth_of(a);
  return t == Truth::Unknown ? ValueView{} : int_view(t == Truth::False);
}

ValueView logic_and(const ValueView &a, const ValueView &b) {
  const Truth x = truth_of(a), y = truth_of(b);
  if (x == Truth::False || y == Truth::False) return int_view(false);
  if (x == Truth::True && y == Truth::True) return int_view(true);
  return ValueView{};
}

ValueView logic_or(const ValueView &a, const ValueView &b) {
  const Truth x = truth_of(a), y = truth_of(b);
  if (x == Truth::True || y == Truth::True) return int_view(true);
  if (x == Truth::False && y == Truth::False) return int_view(false);
  return ValueView{};
}

ValueView logic_equality(ExprKind kind, const ValueView &a, const ValueView &b) {
  if (kind == ExprKind::CaseEq || kind == ExprKind::CaseNeq)
    return int_view(identical(a, b) == (kind == ExprKind::CaseEq));
  if (is_unknown(a) || is_unknown(b)) return ValueView{};
  return int_view(known_equal(a, b) == (kind == ExprKind::LogicEq));
}

ValueView logic_relation(ExprKind kind, const ValueView &a, const ValueView &b) {
  if (is_unknown(a) || is_unknown(b)) return ValueView{};
  std::partial_ordering order = std::partial_ordering::unordered;
  if (involves(Tag::Text, a, b)) {
    if (a.tag != b.tag) return ValueView{};
    order = a.text() <=> b.text();
  } else if (involves(Tag::Real, a, b)) {
    order = compare_numbers(a, b);
  } else {
    order = compare_unsigned(a, b);
  }
  switch (kind) {
  case ExprKind::LogicGt:
    return int_view(order > 0);
  case ExprKind::LogicLt:
    return int_view(order < 0);
  case ExprKind::LogicGte:
    return int_view(order >= 0);
  default:
    return int_view(order <= 0);
  }
}

uint64_t slice_scratch_bytes(uint32_t high, uint32_t low) {
  // One byte per Logic digit (a Wide result of the same width needs fewer). A value holds at
  // most 2^32 - 1 digits, so the one wider slice, 2^32 - 1 down to 0, has no result.
  const uint64_t width = high < low ? 0 : uint64_t{high} - low + 1;
  return width > UINT32_MAX ? 0 : width;
}

ValueView logic_slice(const ValueView &value, uint32_t high, uint32_t low, uint8_t *scratch) {
  const uint64_t width = slice_scratch_bytes(high, low);
  if (!is_vector(value) || width == 0) return ValueView{};
  ValueView out;
  if (has_unknown_digit(value, low, width)) {
    for (uint64_t k = 0; k < width; ++k)
      scratch[width - 1 - k] = static_cast<uint8_t>(digit(value, low + k));
    out.tag = Tag::Logic;
    out.size = static_cast<uint32_t>(width);
    out.data = scratch;
    return out;
  }
  if (width <= 64) {
    const uint64_t bits = bits64(value, low);
    return ValueView::of_int(width == 64 ? bits : bits & ((uint64_t{1} << width) - 1));
  }
  const uint64_t words = (width + 63) / 64;
  for (uint64_t k = 0; k < words; ++k) {
    uint64_t w = bits64(value, low + 64 * k);
    const uint64_t left = width - 64 * k;
    if (left < 64) w &= (uint64_t{1} << left) - 1;
    std::memcpy(scratch + 8 * k, &w, 8);
  }
  out.tag = Tag::Wide;
  out.size = static_cast<uint32_t>(words);
  out.data = scratch;
  return out;
}

} // namespace wavesift
