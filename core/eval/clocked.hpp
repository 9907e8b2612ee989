#pragma once
// A trace seen at the edges of a clock, as SystemVerilog assertions see it: index k is the
// k-th edge, its timestamp the edge's time, and each signal's value the one in force just
// before the edge's time step (the sampled value). Every query runs on it unchanged, so
// x@-1, $past and $rose count cycles.
//
//   TracePtr cycles = clocked_view(trace, *trace->signal_id("top.clk"), Edge::Rising);
//
// Columns are built on first use, one signal at a time, in O(its changes + edges).
#include <vector>

#include "trace/trace.hpp"

namespace wavesift {

enum class Edge : uint8_t { Rising, Falling, Both };

// The indices of `trace` at which the clock's least significant bit has an edge, by IEEE
// 1800's table: rising is 0 to 1, X or Z, or X/Z to 1; falling is 1 to 0, X or Z, or X/Z to 0
// (no value counts as X). Index 0 has no earlier value and is never an edge.
std::vector<Index> clock_edges(const Trace &trace, SignalId clock, Edge edge);

TracePtr clocked_view(TracePtr trace, SignalId clock, Edge edge);

} // namespace wavesift
