#pragma once
// A compiled expression evaluated over the runs of its inputs, a window of indices at a time.
//
// Within a window (up to a few thousand indices) each input's run starts, shifted by the
// offset of its index context, and the edges of the contexts' ranges split the window into
// stretches in which no input changes. Every instruction then computes its value for all the
// stretches at once, as flat lanes of numbers (eval/run_kernels.hpp): one pass per
// instruction and window, no dispatch per index. A window's last stretch grows to the next
// change, so sparse traces cost what they change.
//
// Values other than Int and NoValue have no lanes form: a window where an input holds one,
// and every window of a program with a kind the lanes do not cover, is evaluated by the
// per-index Evaluator instead, once per stretch (its stable_until gives the stretches).
//
//   RunScanner scanner(trace, program);
//   for (uint64_t i = begin; i < end;) {
//     const Window w = scanner.scan(i, end); // stretches w.start[s] .. w.start[s + 1]
//     i = w.end;
//   }
#include <cstdint>
#include <vector>

#include "eval/column_runs.hpp"
#include "eval/program.hpp"
#include "eval/run_kernels.hpp"

namespace wavesift {

struct Window {
  uint64_t end;          // the window is [its first index, end)
  size_t stretches;      // at least 1
  const uint64_t *start; // stretches + 1 entries: each stretch's first index, then end
  const uint8_t *truth;  // per stretch: 1 when the expression is true there
};

class RunScanner {
public:
  RunScanner(const Trace &trace, const Program &program);
  // The window that begins at `begin` (< end) and ends at or before `end`. The views stay
  // valid until the next call.
  Window scan(uint64_t begin, uint64_t end);

private:
  // The root indices [lo, hi) at which a context's index is inside the trace.
  struct Range {
    uint64_t lo = 0, hi = UINT64_MAX;
  };
  struct Leaf {
    ColumnRuns runs;
    uint32_t ctx;
    // The context's total offset modulo 2^64: a root index plus it is the column position. A
    // context whose range meets the search range has a total within 64 signed bits.
    uint64_t shift;
    uint32_t source;               // the first leaf on the same column and context: its runs
    uint32_t first = 0, count = 0; // this window's runs, in the run buffers
  };

  void plan_contexts();
  void plan_slots();
  bool collect_runs(uint64_t begin, uint64_t stop);
  uint64_t next_change(uint64_t stop, uint64_t end) const;
  void split(uint64_t begin);
  size_t stretch_at(uint64_t begin, uint64_t stop, uint64_t index) const;
  void evaluate(uint64_t begin, uint64_t stop);
  void fill_leaf(const Leaf &leaf, Lanes out) const;
  Window scan_by_evaluator(uint64_t begin, uint64_t limit, uint64_t end);
  Lanes lanes(uint32_t reg) {
    const size_t base = static_cast<size_t>(slot_[reg]) * width_;
    return {numbers_.data() + base, known_.data() + base};
  }

  const Trace &trace_;
  const Program &program_;
  uint64_t max_index_;
  bool use_lanes_ = true;
  size_t width_ = 0; // indices per window

  std::vector<Range> ranges_;     // per context
  std::vector<uint64_t> shifts_;  // per context: its total offset modulo 2^64
  std::vector<uint64_t> edges_;   // every context's lo and hi, sorted
  std::vector<Leaf> leaves_;      // per Signal instruction, by cursor slot
  std::vector<uint32_t> slot_;    // per instruction: where its lanes live
  std::vector<uint64_t> numbers_; // lanes, width_ elements per slot
  std::vector<uint8_t> known_;

  // Runs of this window (room for a window's worth per leaf): first index relative to the
  // window with a flag for an Int (else NoValue), and the number.
  std::vector<uint32_t> run_rel_;
  std::vector<uint64_t> run_number_;
  std::vector<uint64_t> edge_bits_;  // one bit per index of the window: a stretch starts there
  size_t words_ = 0;                 // of edge_bits_, in this window
  std::vector<uint16_t> stretch_of_; // per index of the window that starts a stretch: which
  size_t stretches_ = 0;
  std::vector<uint64_t> start_;
  std::vector<uint8_t> truth_;

  // For windows without a lanes form. Made with the scanner, not on first use: a scanner
  // must not wait on other work (a trace building its columns on the worker pool) in the
  // middle of a scan, or the worker could take another piece and reuse it.
  Evaluator evaluator_;
};

// The number of indices in [begin, end) at which the scanner's program is true.
uint64_t count_matches(RunScanner &scanner, uint64_t begin, uint64_t end);

} // namespace wavesift
