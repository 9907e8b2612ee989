/*
 * Derives the indices where a clock has edges and wraps a base trace in a view whose index k is
 * the k-th edge. clock_edges walks the clock's runs, reducing each value to its least significant
 * bit with lsb and classifying each pair of bits with is_edge. clocked_view passes those indices
 * to ClockedTrace. ClockedTrace forwards names, width and timescale to the base, keeps the edge
 * times as its timestamps, and builds each signal's sampled column lazily, once per id, guarded by
 * a per-id once_flag.
 */
#include "eval/clocked.hpp"

#include <memory>
#include <mutex>

#include <tbb/parallel_for.h>

#include "signal/store.hpp"

namespace wavesift {
namespace {

// The least significant bit of a clock value; no value reads as X.
LogicBit lsb(const ValueView &v) {
  switch (v.tag) {
  case Tag::Logic:
    // Logic bits are held most significant first, so the last bit is the least significant; an
    // empty Logic reads as X.
    return v.size ? v.bit(v.size - 1) : LogicBit::X;
  case Tag::NoValue:
    return LogicBit::X;
  default: {
    uint64_t n = 0;
    if (!numeric_view(v, n)) return LogicBit::X;
    return (n & 1) ? LogicBit::One : LogicBit::Zero;
  }
  }
}

bool is_edge(LogicBit from, LogicBit to, Edge edge) {
  const auto unknown = [](LogicBit b) { return b == LogicBit::X || b == LogicBit::Z; };
  // A bit that stays the same, or moves only between X and Z, is never an edge.
  if (from == to || (unknown(from) && unknown(to))) return false;
  // Example: 0 to Z is rising because it starts from 0, X to 1 is rising, and Z to 0 is falling.
  const bool rising = from == LogicBit::Zero || (unknown(from) && to == LogicBit::One);
  const bool falling = from == LogicBit::One || (unknown(from) && to == LogicBit::Zero);
  switch (edge) {
  case Edge::Rising:
    return rising;
  case Edge::Falling:
    return falling;
  case Edge::Both:
    return rising || falling;
  }
  return false;
}

class ClockedTrace final : public Trace {
public:
  ClockedTrace(TracePtr base, std::vector<Index> edges)
      : base_(std::move(base)), edges_(std::move(edges)), bound_(base_->id_bound()), built_(bound_),
        once_(std::make_unique<std::once_flag[]>(bound_)) {
    times_.reserve(edges_.size());
    for (const Index e : edges_)
      times_.push_back(base_->timestamp(e));
  }

  const NameTable &names() const override { return base_->names(); }
  uint32_t unknown_width() const override { return base_->unknown_width(); }
  const std::vector<uint64_t> &timestamps() const override { return times_; }
  std::optional<Timescale> timescale() const override { return base_->timescale(); }
  size_t id_bound() const override { return bound_; }

  const Column *column(SignalId id) const override {
    if (id >= bound_) return nullptr;
    // call_once runs the build exactly once per id; other threads asking for the same id wait
    // until it finishes.
    std::call_once(once_[id], [&] { build(id); });
    // Each per-id store holds one column at position 0, whatever the id.
    return built_[id].column(0);
  }

  void prepare_columns(const std::vector<SignalId> &ids) const override {
    tbb::parallel_for(size_t{0}, ids.size(), [&](size_t k) { column(ids[k]); });
  }

private:
  // Sampled values: the base value one index before each edge, kept as runs.
  void build(SignalId id) const {
    const Column *source = base_->column(id);
    if (!source || edges_.empty()) return;
    SignalStore &out = built_[id];
    ColumnCursor cursor(source);
    ValueView held;
    for (size_t k = 0; k < edges_.size(); ++k) {
      // Index 0 is never an edge, so edges_[k] - 1 is a valid base index: the value in force just
      // before the edge.
      const ValueView v = cursor.at(edges_[k] - 1);
      // Only changes of value are written, so a signal that holds still across many edges stays
      // one run; example: sampled values 3, 3, 5 write at k = 0 and k = 2 only.
      if (k == 0 || !values_equal(v, held)) out.set_before_fill(0, k, v);
      held = v;
    }
    // Each later position takes the value in force before it, turning the written changes into
    // runs.
    for (size_t k = 1; k < edges_.size(); ++k)
      out.forward_fill(k);
    out.seal();
  }

  TracePtr base_;
  std::vector<Index> edges_;
  std::vector<uint64_t> times_;
  size_t bound_;
  mutable std::vector<SignalStore> built_; // one single-column store per id, built once
  std::unique_ptr<std::once_flag[]> once_;
};

} // namespace

std::vector<Index> clock_edges(const Trace &trace, SignalId clock, Edge edge) {
  std::vector<Index> out;
  // end is one past the last index; an empty trace, checked next, has no indices at all.
  const uint64_t end = static_cast<uint64_t>(trace.max_index()) + 1;
  if (trace.timestamps().empty()) return out;
  ColumnCursor cursor(trace.column(clock));
  LogicBit before = lsb(cursor.at(0));
  // Only the first index of each run can hold an edge.
  for (uint64_t i = cursor.run_end(); i < end;) {
    const LogicBit now = lsb(cursor.at(i));
    if (is_edge(before, now, edge)) out.push_back(i);
    before = now;
    const uint64_t next = cursor.run_end();
    // A run end that does not move past i means no further run exists, so the walk stops.
    if (next <= i) break;
    i = next;
  }
  return out;
}

TracePtr clocked_view(TracePtr trace, SignalId clock, Edge edge) {
  std::vector<Index> edges = clock_edges(*trace, clock, edge);
  return std::make_shared<ClockedTrace>(std::move(trace), std::move(edges));
}

} // namespace wavesift
