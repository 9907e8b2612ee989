#pragma once
// Every index 0..max_index at which an expression holds, serially or on all cores.
//
// Each scan evaluates the expression over the runs of its inputs, a window of indices at a
// time (eval/run_scan.hpp): once per stretch in which no input changes, so the cost follows
// the number of value changes rather than the number of indices.
#include <cstdint>
#include <vector>

#include "eval/expr.hpp"
#include "eval/program.hpp"
#include "eval/run_scan.hpp"

namespace wavesift {

std::vector<Index> find(const Trace &trace, const Expr &expr);
std::vector<Index> parallel_find(const Trace &trace, const Expr &expr);
size_t parallel_count(const Trace &trace, const Expr &expr);

// Calls on_match(first, end) for every stretch [first, end) of indices within [begin, end)
// at which the scanner's program is true.
template <class OnMatch>
void scan_matches(RunScanner &scanner, uint64_t begin, uint64_t end, OnMatch &&on_match) {
  for (uint64_t i = begin; i < end;) {
    const Window w = scanner.scan(i, end);
    for (size_t s = 0; s < w.stretches; ++s) {
      if (!w.truth[s]) continue;
      const size_t first = s;
      while (s + 1 < w.stretches && w.truth[s + 1])
        ++s;
      on_match(w.start[first], w.start[s + 1]);
    }
    i = w.end;
  }
}

template <class OnMatch>
void scan_matches(const Trace &trace, const Program &program, uint64_t begin, uint64_t end,
                  OnMatch &&on_match) {
  RunScanner scanner(trace, program);
  scan_matches(scanner, begin, end, on_match);
}

} // namespace wavesift
