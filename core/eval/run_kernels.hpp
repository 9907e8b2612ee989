#pragma once
// The expression kinds over flat lanes of numbers, one element per stretch of indices.
//
// While every value an expression meets is an Int or NoValue, a value is just a number and
// whether there is one, and each kind is the same small formula for every element: a loop
// without branches that the compiler can vectorise. Those formulas are the rules of the kinds
// restricted to Int and NoValue (an Int is its own numeric view and is true when not 0; the
// exact nodes see an Int as 64 known digits). A kind whose result can be anything else (a
// Const of another variant, an exact slice wider than 64 bits) is not covered.
#include <cstddef>
#include <cstdint>

#include "eval/program.hpp"

namespace wavesift {

struct Lanes {
  uint64_t *number;
  uint8_t *known; // 1 for an Int, 0 for NoValue (whose number is meaningless)
};

// Whether the lanes form can compute this instruction's result. Signal and RelEval are
// covered, but their lanes are filled by the caller, which knows the runs and the ranges.
bool lanes_cover(const Instruction &in);

// Computes elements [0, n) of `out` from the operands' lanes (`b` is ignored by unary kinds).
// `out` must not share storage with an operand.
void apply_lanes(const Instruction &in, size_t n, Lanes a, Lanes b, Lanes out);

} // namespace wavesift
