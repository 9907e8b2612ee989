#pragma once
// Where an expression holds, as a bit set: bit i of the result is set when the expression is
// true at index i. Checking a property combines such sets with shifts and bitwise operations,
// 64 indices per machine word, instead of evaluating the expression again per offset.
#include <cstdint>
#include <vector>

#include "eval/expr.hpp"
#include "trace/trace.hpp"

namespace wavesift {

// One bit per index of the trace (none for a trace without indices), packed into words
// least significant bit first: index i is bit i % 64 of word i / 64. Searched on all cores.
std::vector<uint64_t> truth_mask(const Trace &trace, const Expr &expr);

} // namespace wavesift
