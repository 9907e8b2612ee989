#include "eval/run_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

namespace wavesift {
namespace {

// Indices per window at most: the lanes of a typical query stay in the core's own caches.
constexpr size_t kMaxWidth = 4096;
// Narrower windows than this cost more in set-up than they save; the evaluator takes over.
constexpr size_t kMinWidth = 64;
// Lanes and run buffers of one scanner (one per worker of a parallel search).
constexpr size_t kLaneBytes = size_t{4} << 20;
// Marks an element of a leaf's lanes that no run starts at (known is otherwise 0 or 1).
constexpr uint8_t kHeld = 2;
// In a run's first index relative to its window: the run holds an Int (else NoValue).
constexpr uint32_t kKnownRun = uint32_t{1} << 31;

uint64_t clamp_index(__int128 x) {
  if (x <= 0) return 0;
  if (x >= static_cast<__int128>(UINT64_MAX)) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

// Kinds whose lanes are the same in every window: filled once, in storage of their own.
bool is_constant(ExprKind kind) {
  return kind == ExprKind::Const || kind == ExprKind::AlwaysTrue;
}

} // namespace

RunScanner::RunScanner(const Trace &trace, const Program &program)
    : trace_(trace), program_(program), max_index_(trace.max_index()), evaluator_(trace, program) {
  plan_contexts();
  std::vector<SignalId> ids;
  for (const Instruction &in : program_.code)
    if (in.kind == ExprKind::Signal) ids.push_back(in.signal);
  trace_.prepare_columns(ids);
  // Leaves reading the same column in the same context share their runs.
  std::map<std::pair<SignalId, uint32_t>, uint32_t> first_reader;
  leaves_.reserve(program_.signal_reads);
  for (const Instruction &in : program_.code) {
    if (in.kind != ExprKind::Signal) continue;
    const auto [it, added] = first_reader.try_emplace({in.signal, in.ctx}, in.cursor);
    leaves_.push_back(Leaf{ColumnRuns(added ? trace_.column(in.signal) : nullptr), in.ctx,
                           shifts_[in.ctx], it->second});
  }
  plan_slots();
}

void RunScanner::plan_contexts() {
  const auto &contexts = program_.contexts;
  std::vector<__int128> total(contexts.size(), 0);
  ranges_.assign(contexts.size(), Range{});
  shifts_.assign(contexts.size(), 0);
  for (size_t k = 1; k < contexts.size(); ++k) {
    const IndexContext &c = contexts[k];
    const Range &parent = ranges_[c.parent];
    total[k] = total[c.parent] + c.offset;
    shifts_[k] = static_cast<uint64_t>(total[k]);
    // Every step checks its own range: the parent's, and 0 <= i + total <= max_index.
    const uint64_t lo = std::max(parent.lo, clamp_index(-total[k]));
    const uint64_t hi =
        std::min(parent.hi, clamp_index(static_cast<__int128>(max_index_) - total[k] + 1));
    ranges_[k] = lo < hi ? Range{lo, hi} : Range{0, 0};
    if (lo >= hi) continue;
    if (lo > 0) edges_.push_back(lo);
    if (hi < UINT64_MAX) edges_.push_back(hi);
  }
  std::sort(edges_.begin(), edges_.end());
  edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
}

// Registers share storage once their last reader is done; constants, filled once, have storage
// nobody else uses. A register's storage is never its reader's own (the kernels read and write
// different lanes).
void RunScanner::plan_slots() {
  const auto &code = program_.code;
  std::vector<size_t> last_use(code.size(), 0);
  for (size_t r = 0; r < code.size(); ++r) {
    use_lanes_ = use_lanes_ && lanes_cover(code[r]);
    if (code[r].operands >= 1) last_use[code[r].a] = r;
    if (code[r].operands == 2) last_use[code[r].b] = r;
  }
  slot_.resize(code.size());
  std::vector<uint32_t> free_slots;
  uint32_t slots = 0;
  for (size_t r = 0; r < code.size(); ++r) {
    if (free_slots.empty() || is_constant(code[r].kind)) {
      slot_[r] = slots++;
    } else {
      slot_[r] = free_slots.back();
      free_slots.pop_back();
    }
    const Instruction &in = code[r];
    auto release = [&](uint32_t operand) {
      if (last_use[operand] == r && !is_constant(code[operand].kind))
        free_slots.push_back(slot_[operand]);
    };
    if (in.operands >= 1) release(in.a);
    if (in.operands == 2 && in.b != in.a) release(in.b);
  }
  size_t sources = 0;
  for (size_t k = 0; k < leaves_.size(); ++k)
    sources += leaves_[k].source == k;
  // Per index of a window: 9 bytes per slot, 12 per run of each leaf at worst, 11 for the
  // stretches.
  const size_t per_index = 9 * size_t{slots} + 12 * sources + 11;
  // No wider than the trace needs: a query on a short trace sets up little.
  width_ = std::bit_ceil(std::max(kMinWidth, std::min<size_t>(kMaxWidth, max_index_ + 1)));
  while (width_ > kMinWidth && per_index * width_ > kLaneBytes)
    width_ /= 2;
  use_lanes_ = use_lanes_ && per_index * width_ <= kLaneBytes;
  start_.resize(width_ + 1);
  truth_.resize(width_);
  if (!use_lanes_) return;
  numbers_.resize(size_t{slots} * width_);
  known_.resize(size_t{slots} * width_);
  // A leaf has at most one run per index of a window.
  const size_t run_room = sources * width_;
  run_rel_.resize(run_room);
  run_number_.resize(run_room);
  edge_bits_.assign(width_ / 64, 0);
  stretch_of_.resize(width_);
  for (size_t r = 0; r < code.size(); ++r)
    if (is_constant(code[r].kind)) {
      const Lanes out = lanes(static_cast<uint32_t>(r));
      apply_lanes(code[r], width_, out, out, out);
    }
}

Window RunScanner::scan(uint64_t begin, uint64_t end) {
  if (!use_lanes_) return scan_by_evaluator(begin, end, end);
  const uint64_t stop = begin + std::min<uint64_t>(width_, end - begin);
  if (!collect_runs(begin, stop)) return scan_by_evaluator(begin, stop, end);
  split(begin);
  evaluate(begin, stop);
  // The last stretch lasts until something changes: a sparse trace takes a window per change.
  start_[stretches_] = next_change(stop, end);
  return {start_[stretches_], stretches_, start_.data(), truth_.data()};
}

// Each leaf's runs within [begin, stop), first indices relative to begin; false when a run
// holds a value that has no lanes form.
bool RunScanner::collect_runs(uint64_t begin, uint64_t stop) {
  words_ = (stop - begin + 63) / 64;
  uint64_t *bits = edge_bits_.data();
  std::fill_n(bits, words_, 0);
  bits[0] = 1; // the first stretch starts with the window, whatever the leaves
  uint32_t *rel = run_rel_.data();
  uint64_t *number = run_number_.data();
  size_t runs = 0;
  auto push = [&](uint64_t at, RunValue v) {
    rel[runs] = static_cast<uint32_t>(at) | (v.known ? kKnownRun : 0);
    number[runs] = v.number;
    ++runs;
    bits[at >> 6] |= uint64_t{1} << (at & 63);
  };
  for (Leaf &leaf : leaves_) {
    if (leaf.source != &leaf - leaves_.data()) continue;
    leaf.first = static_cast<uint32_t>(runs);
    // Outside its context's range a leaf is never read (the RelEval above gives NoValue there),
    // so only its runs within the range count; its lanes hold NoValue before them.
    const Range &range = ranges_[leaf.ctx];
    const uint64_t a = std::max(begin, range.lo), b = std::min(stop, range.hi);
    if (a < b) {
      const uint64_t from = a + leaf.shift, to = b + leaf.shift; // positions in the column
      const uint64_t base = a - begin;
      leaf.runs.seek(from);
      const bool numeric = leaf.runs.emit_until(
          to, [&](uint64_t start, RunValue v) { push(std::max(start, from) - from + base, v); });
      if (!numeric) return false;
    }
    leaf.count = static_cast<uint32_t>(runs) - leaf.first;
  }
  for (auto it = std::upper_bound(edges_.begin(), edges_.end(), begin);
       it != edges_.end() && *it < stop; ++it)
    bits[(*it - begin) >> 6] |= uint64_t{1} << ((*it - begin) & 63);
  return true;
}

// After collect_runs(begin, stop): the first index from stop on (at most end) at which an
// input or a context range changes.
uint64_t RunScanner::next_change(uint64_t stop, uint64_t end) const {
  uint64_t next = end;
  for (const Leaf &leaf : leaves_) {
    const Range &range = ranges_[leaf.ctx];
    // A leaf out of its range at stop - 1 waits for a context edge.
    if (leaf.source != &leaf - leaves_.data() || stop - 1 < range.lo || stop - 1 >= range.hi)
      continue;
    if (leaf.runs.end() != UINT64_MAX)
      next = std::min(next, clamp_index(static_cast<__int128>(leaf.runs.end()) -
                                        static_cast<__int128>(static_cast<int64_t>(leaf.shift))));
  }
  const auto edge = std::lower_bound(edges_.begin(), edges_.end(), stop);
  if (edge != edges_.end()) next = std::min(next, *edge);
  return next;
}

void RunScanner::split(uint64_t begin) {
  size_t n = 0;
  for (size_t w = 0; w < words_; ++w) {
    for (uint64_t bits = edge_bits_[w]; bits; bits &= bits - 1) {
      const uint64_t rel = 64 * w + static_cast<uint64_t>(std::countr_zero(bits));
      stretch_of_[rel] = static_cast<uint16_t>(n);
      start_[n++] = begin + rel;
    }
  }
  stretches_ = n;
}

// The stretch that starts at `index`, an edge of the window or outside it.
size_t RunScanner::stretch_at(uint64_t begin, uint64_t stop, uint64_t index) const {
  if (index <= begin) return 0;
  if (index >= stop) return stretches_;
  return stretch_of_[index - begin];
}

// Each run's value at the stretch it starts, then held over the stretches up to the next.
void RunScanner::fill_leaf(const Leaf &leaf, Lanes out) const {
  const Leaf &source = leaves_[leaf.source];
  const size_t n = stretches_;
  uint64_t *__restrict number = out.number;
  uint8_t *__restrict known = out.known;
  const uint32_t *rel = run_rel_.data() + source.first;
  const uint64_t *value = run_number_.data() + source.first;
  const uint16_t *stretch_of = stretch_of_.data();
  std::memset(known, kHeld, n);
  for (uint32_t j = 0; j < source.count; ++j) {
    const size_t s = stretch_of[rel[j] & ~kKnownRun];
    number[s] = value[j];
    known[s] = rel[j] >> 31;
  }
  // Branch-free: whether a run starts at a stretch follows the data.
  uint64_t x = 0;
  uint8_t k = 0;
  for (size_t s = 0; s < n; ++s) {
    const uint8_t here = known[s];
    const uint64_t held = uint64_t{0} - (here == kHeld);
    x = (x & held) | (number[s] & ~held);
    k = static_cast<uint8_t>((k & held) | (here & ~held));
    number[s] = x;
    known[s] = k;
  }
}

void RunScanner::evaluate(uint64_t begin, uint64_t stop) {
  const auto &code = program_.code;
  const size_t n = stretches_;
  for (size_t r = 0; r < code.size(); ++r) {
    const Instruction &in = code[r];
    if (is_constant(in.kind)) continue;
    const Lanes out = lanes(static_cast<uint32_t>(r));
    const Lanes a = lanes(in.a);
    if (in.kind == ExprKind::Signal) {
      fill_leaf(leaves_[in.cursor], out);
    } else if (in.kind == ExprKind::RelEval) {
      const Range &range = ranges_[in.child_ctx];
      const size_t lo = stretch_at(begin, stop, range.lo);
      const size_t hi = std::max(lo, stretch_at(begin, stop, range.hi));
      std::memcpy(out.number, a.number, n * sizeof(uint64_t));
      std::memset(out.known, 0, lo);
      std::memcpy(out.known + lo, a.known + lo, hi - lo);
      std::memset(out.known + hi, 0, n - hi);
    } else {
      apply_lanes(in, n, a, in.operands == 2 ? lanes(in.b) : a, out);
    }
  }
  const Lanes result = lanes(static_cast<uint32_t>(code.size() - 1));
  for (size_t s = 0; s < n; ++s)
    truth_[s] = result.known[s] & (result.number[s] != 0);
}

// Stretches from the per-index evaluator until `limit` (the last may reach past it, up to
// `end`) or until the window holds as many stretches as a lanes window could.
Window RunScanner::scan_by_evaluator(uint64_t begin, uint64_t limit, uint64_t end) {
  size_t n = 0;
  uint64_t i = begin;
  while (i < limit && n < width_) {
    start_[n] = i;
    truth_[n] = is_true(evaluator_.eval(i));
    i = std::min(evaluator_.stable_until(i), end);
    ++n;
  }
  start_[n] = i;
  return {i, n, start_.data(), truth_.data()};
}

uint64_t count_matches(RunScanner &scanner, uint64_t begin, uint64_t end) {
  uint64_t count = 0;
  for (uint64_t i = begin; i < end;) {
    const Window w = scanner.scan(i, end);
    for (size_t s = 0; s < w.stretches; ++s)
      count += (w.start[s + 1] - w.start[s]) & (uint64_t{0} - w.truth[s]);
    i = w.end;
  }
  return count;
}

} // namespace wavesift
