#pragma once
// The exact expression nodes: operations on every bit of a value, with four-state digits.
//
// A vector is an Int (64 bits), a Wide (64 bits per word) or a Logic value (one digit per
// element, most significant first); Real and Text are not vectors. Vectors of different widths
// are zero-extended to the wider one and compared unsigned. Three-valued results are Int 1,
// Int 0, or NoValue for unknown: an absent operand (NoValue, read as all X) or an X or Z digit
// where the operation needs a number.
//
//   logic_equality(ExprKind::LogicEq, Int 5, Wide{5, 0})   -> Int 1
//   logic_equality(ExprKind::CaseEq, Logic "1x", Logic "01x") -> Int 1
//   logic_relation(ExprKind::LogicGt, Logic "1x", Int 0)    -> NoValue
#include <cstdint>

#include "eval/expr.hpp"
#include "signal/value.hpp"

namespace wavesift {

// LogicNot, LogicAnd, LogicOr over the three-valued truth of each operand: a vector is true
// with a 1 digit, false when all digits are 0, else unknown; Real != 0.0; Text non-empty;
// NoValue unknown.
ValueView logic_not(const ValueView &a);
ValueView logic_and(const ValueView &a, const ValueView &b);
ValueView logic_or(const ValueView &a, const ValueView &b);

// LogicEq, LogicNeq (unknown with an absent operand or an X or Z digit) and CaseEq, CaseNeq
// (digit by digit, X and Z included; never unknown).
ValueView logic_equality(ExprKind kind, const ValueView &a, const ValueView &b);

// LogicGt, LogicLt, LogicGte, LogicLte: unknown as LogicEq, and for Text against a non-Text.
// A Real against a vector compares exactly; NaN makes every relation 0.
ValueView logic_relation(ExprKind kind, const ValueView &a, const ValueView &b);

// LogicSlice: bits high..low of a vector (bit 0 least significant; bits past its width read
// 0). Int or Wide when every result digit is 0 or 1, else Logic of high - low + 1 digits.
// NoValue for a non-vector, for high < low and for a width past 2^32 - 1. A payload is written
// to `scratch`, which must hold slice_scratch_bytes(high, low) bytes; the result views it.
ValueView logic_slice(const ValueView &value, uint32_t high, uint32_t low, uint8_t *scratch);
uint64_t slice_scratch_bytes(uint32_t high, uint32_t low);

} // namespace wavesift
