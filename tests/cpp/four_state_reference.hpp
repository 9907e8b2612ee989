/*
 * Recomputes each exact expression node from digit strings rather than from packed words.
 * digits_of turns Int, Wide and Logic values into digit strings once, and Operand caches them
 * together with an X/Z flag. Truth (truth3), ordering (order_digits, order_numbers) and slicing
 * helpers give each node kind its rule. eval_node picks the rule by node kind, and value_of_digits
 * turns slice results back into Int, Wide or Logic values.
 */
#pragma once
// A plain model of the exact expression nodes to check the evaluator against. Every vector
// becomes its digit string ('0', '1', 'x', 'z', most significant first); strings padded with
// '0' to one length compare as numbers do, so every rule below is a string operation.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "eval/expr.hpp"
#include "signal/value.hpp"

namespace wavesift::four_state_reference {

using Digits = std::string;

// The k < 64 bound keeps the shift below 64, so widths above 64 just leave leading zeros. For
// example, binary(5, 4) is "0101".
inline Digits binary(uint64_t x, size_t width) {
  Digits d(width, '0');
  for (size_t k = 0; k < width && k < 64; ++k)
    if ((x >> k) & 1) d[width - 1 - k] = '1';
  return d;
}

// Int: 64 digits; Wide: 64 per word; Logic: one per element. Nothing for other values.
inline std::optional<Digits> digits_of(const SignalValue &v) {
  switch (v.tag()) {
  case Tag::Int:
    return binary(v.as_int(), 64);
  case Tag::Wide: {
    Digits d;
    // Wide words are stored least significant first, so walking them from the last word puts the
    // most significant digits first.
    for (size_t k = v.as_wide().size(); k-- > 0;)
      d += binary(v.as_wide()[k], 64);
    return d;
  }
  case Tag::Logic: {
    Digits d;
    for (const LogicBit b : v.as_logic())
      d += "01xz"[static_cast<int>(b)];
    return d;
  }
  default:
    return std::nullopt;
  }
}

inline bool has_xz(const Digits &d) {
  return std::any_of(d.begin(), d.end(), [](char c) { return c == 'x' || c == 'z'; });
}

// An operand with its digits, worked out once.
struct Operand {
  // Operand keeps a reference to v, so the value must outlive the Operand.
  explicit Operand(const SignalValue &v)
      : value(v), digits(digits_of(v)), xz(digits && has_xz(*digits)) {}
  const SignalValue &value;
  std::optional<Digits> digits; // vectors only
  bool xz;                      // an X or Z digit
  Tag tag() const { return value.tag(); }
  bool unknown() const { return value.is_none() || xz; }
};

// Padding the shorter string with leading zeros makes string order match numeric order: "11"
// against "0101" becomes "0011" against "0101".
inline void widen(Digits &a, Digits &b) {
  if (a.size() < b.size()) a.insert(0, b.size() - a.size(), '0');
  if (b.size() < a.size()) b.insert(0, a.size() - b.size(), '0');
}

// The integer part of a finite non-negative real in binary: halving and fmod are exact.
inline Digits whole_digits(double r) {
  Digits d;
  // For 5.7 this gives "101". Any r below 1 gives an empty string, which widen pads to zeros.
  for (double w = std::floor(r); w >= 1; w = std::floor(w / 2))
    d.insert(d.begin(), std::fmod(w, 2) == 1 ? '1' : '0');
  return d;
}

constexpr int kUnordered = 2;

// -1, 0, 1: a below, equal to, above b; kUnordered with a NaN.
inline int order_digits(Digits a, Digits b) {
  widen(a, b);
  return a < b ? -1 : a > b ? 1 : 0;
}

// A vector is never negative, so any negative real lies below it and infinity lies above it.
// Otherwise the integer parts are compared, and when they are equal a fractional real is the
// larger. For a vector of 2 against 2.5, "10" equals "10", and 2.5 is not whole, so the result is
// -1.
inline int order_vector_real(const Digits &v, double r) {
  if (std::isnan(r)) return kUnordered;
  if (r < 0) return 1;
  if (std::isinf(r)) return -1;
  const int whole = order_digits(v, whole_digits(r));
  return whole != 0 ? whole : (r == std::floor(r) ? 0 : -1);
}

// Two known operands, at least one Real, the other Real or a two-state vector.
inline int order_numbers(const Operand &a, const Operand &b) {
  if (a.tag() == Tag::Real && b.tag() == Tag::Real) {
    const double x = a.value.as_real(), y = b.value.as_real();
    // With a NaN every comparison is false, which falls through to kUnordered.
    return x < y ? -1 : x > y ? 1 : x == y ? 0 : kUnordered;
  }
  if (a.tag() == Tag::Real) {
    const int o = order_vector_real(*b.digits, a.value.as_real());
    return o == kUnordered ? o : -o;
  }
  return order_vector_real(*a.digits, b.value.as_real());
}

inline bool either(Tag tag, const Operand &a, const Operand &b) {
  return a.tag() == tag || b.tag() == tag;
}

inline bool same_text(const Operand &a, const Operand &b) {
  return a.tag() == Tag::Text && b.tag() == Tag::Text && a.value.as_text() == b.value.as_text();
}

// 1 true, 0 false, -1 unknown.
inline int truth3(const Operand &v) {
  if (v.value.is_none()) return -1;
  // Any 1 digit makes the value true even beside X or Z; otherwise an X or Z makes it unknown, and
  // all zeros make it false.
  if (v.digits) return v.digits->find('1') != Digits::npos ? 1 : v.xz ? -1 : 0;
  // Reals and texts take the evaluator's own truth rule through view_of.
  return is_true(view_of(v.value));
}

inline SignalValue three_valued(int t) {
  return t < 0 ? SignalValue() : SignalValue::of_int(t);
}

// Digits with X or Z become one Logic element each. Two-state digits are packed least significant
// first, one word giving an Int and more giving a Wide: "0101" becomes Int 5.
inline SignalValue value_of_digits(const Digits &d) {
  if (has_xz(d)) {
    Bits bits;
    for (const char c : d)
      bits.push_back(logic_bit_from_char(c));
    return SignalValue::of_logic(bits);
  }
  Words words((d.size() + 63) / 64, 0);
  for (size_t k = 0; k < d.size(); ++k)
    if (d[d.size() - 1 - k] == '1') words[k / 64] |= uint64_t{1} << (k % 64);
  return words.size() == 1 ? SignalValue::of_int(words[0]) : SignalValue::of_wide(words);
}

// Bit k counts from the least significant digit, and bits past the digits read 0. For "1x0z" at
// 5..2 this gives "001x". Reals, texts and absent values have no digits and give no value.
inline SignalValue slice(const Operand &v, uint64_t high, uint64_t low) {
  if (!v.digits || high < low) return SignalValue();
  const Digits &d = *v.digits;
  Digits out;
  for (uint64_t k = high + 1; k-- > low;)
    out += k < d.size() ? d[d.size() - 1 - k] : '0';
  return value_of_digits(out);
}

// One exact node, given its operands' values.
inline SignalValue eval_node(const ExprNode &n, const SignalValue &left, const SignalValue &right) {
  // A unary node ignores its right operand.
  const Operand l(left), r(right);
  switch (n.kind) {
  case ExprKind::LogicNot:
    return three_valued(truth3(l) < 0 ? -1 : !truth3(l));
  case ExprKind::LogicAnd: {
    const int x = truth3(l), y = truth3(r);
    // A known 0 on either side decides AND even when the other side is unknown, just as a 1
    // decides OR below.
    return three_valued(x == 0 || y == 0 ? 0 : x == 1 && y == 1 ? 1 : -1);
  }
  case ExprKind::LogicOr: {
    const int x = truth3(l), y = truth3(r);
    return three_valued(x == 1 || y == 1 ? 1 : x == 0 && y == 0 ? 0 : -1);
  }
  case ExprKind::LogicEq:
  case ExprKind::LogicNeq: {
    // Text equals only identical text, so "12" against 12 is false rather than unknown. A NaN
    // gives kUnordered, so it is never equal.
    if (l.unknown() || r.unknown()) return SignalValue();
    bool eq;
    if (either(Tag::Text, l, r))
      eq = same_text(l, r);
    else if (either(Tag::Real, l, r))
      eq = order_numbers(l, r) == 0;
    else
      eq = order_digits(*l.digits, *r.digits) == 0;
    return SignalValue::of_int(eq == (n.kind == ExprKind::LogicEq));
  }
  case ExprKind::CaseEq:
  case ExprKind::CaseNeq: {
    bool same;
    // An absent value equals only an absent value. X and Z digits must match exactly after zero
    // extension, and a Real never matches a vector that has X or Z.
    if (either(Tag::NoValue, l, r))
      same = l.tag() == r.tag();
    else if (either(Tag::Text, l, r))
      same = same_text(l, r);
    else if (either(Tag::Real, l, r))
      same = !l.xz && !r.xz && order_numbers(l, r) == 0;
    else {
      Digits a = *l.digits, b = *r.digits;
      widen(a, b);
      same = a == b;
    }
    return SignalValue::of_int(same == (n.kind == ExprKind::CaseEq));
  }
  case ExprKind::LogicGt:
  case ExprKind::LogicLt:
  case ExprKind::LogicGte:
  case ExprKind::LogicLte: {
    if (l.unknown() || r.unknown()) return SignalValue();
    int o;
    if (either(Tag::Text, l, r)) {
      // Texts are ordered only against texts; text against a number gives no value.
      if (l.tag() != r.tag()) return SignalValue();
      const std::string &a = l.value.as_text(), &b = r.value.as_text();
      o = a < b ? -1 : a > b ? 1 : 0;
    } else if (either(Tag::Real, l, r)) {
      o = order_numbers(l, r);
    } else {
      o = order_digits(*l.digits, *r.digits);
    }
    // A NaN makes every relation false rather than unknown.
    if (o == kUnordered) return SignalValue::of_int(0);
    const bool holds = n.kind == ExprKind::LogicGt    ? o > 0
                       : n.kind == ExprKind::LogicLt  ? o < 0
                       : n.kind == ExprKind::LogicGte ? o >= 0
                                                      : o <= 0;
    return SignalValue::of_int(holds);
  }
  case ExprKind::LogicSlice:
    return slice(l, n.high, n.low);
  default:
    return SignalValue();
  }
}

} // namespace wavesift::four_state_reference
