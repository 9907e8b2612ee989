#include "readers/fsdb/blocks.hpp"

#include <algorithm>
#include <optional>

namespace wavesift::fsdb {
namespace {

using Bytes = std::span<const uint8_t>;

// Markers, as bytes in block order.
constexpr uint8_t kHeaderMarker[] = {0x38, 0x43, 0x00, 0x04, 0x00, 0x08}; // ends the header
constexpr uint8_t kStartMarker[] = {0x44, 0x00, 0x63, 0x00, 0x03, 0x08};  // opens the start list
constexpr uint8_t kEndValue[] = {0xC1, 0x21, 0x00, 0x00};                 // 0x21C1, little-endian
constexpr uint8_t kAllOnes[] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kSeparator = 0x08;

// Blocks shorter than the header marker and one two-byte entry are skipped.
constexpr size_t kMinBlockSize = sizeof kHeaderMarker + 2;

// A block without the header marker whose values still end in 0x21C1 has a header of exactly
// four numbers.
constexpr int kFallbackHeaderNumbers = 4;

// Header numbers by position (see ValueBlock); the ones before are not used.
constexpr size_t kPairCountAt = 3;
constexpr size_t kExtraValueAt = 4; // m
constexpr size_t kExtraTimeAt = 5;  // t5, as a time code
constexpr size_t kHeaderNumbersRead = kExtraTimeAt + 1;

// A 64-bit number takes at most ceil(64 / 7) = 10 LEB128 bytes.
constexpr size_t kMaxLebBytes = 10;

// Times count in units of 5. A time code c, which the step of unseparated pairs and the time of
// the extra value use, starts one unit in: (c + 1) * 5. The clock trailer gives its period in
// units, so its half period is period * 5 / 2, rounded down.
constexpr uint64_t kTimeUnit = 5;
uint64_t time_of_code(uint64_t code) {
  return (code + 1) * kTimeUnit;
}
// Separated pairs count ticks of 10 after their segment's base time.
constexpr uint64_t kSeparatedTick = 10;

// Clock trailer: byte 0 with this bit marks a clock, byte 2 is its period, and byte 3 is its
// phase, '0' for a clock that starts low.
constexpr uint8_t kClockFlag = 0x40;
constexpr size_t kClockPeriodAt = 2, kClockPhaseAt = 3;

// Position of the first occurrence of `needle` in b[from, to), or `to` when there is none.
size_t find(Bytes b, size_t from, size_t to, Bytes needle) {
  if (from >= to || to - from < needle.size()) return to;
  const auto first = b.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last = b.begin() + static_cast<std::ptrdiff_t>(to);
  const auto it = std::search(first, last, needle.begin(), needle.end());
  return it == last ? to : static_cast<size_t>(it - b.begin());
}

// One LEB128 number at pos in b[0, end). False when the range ends inside it. A number ends
// after ten bytes even if the tenth still has the continuation flag; bits past 64 are lost.
bool read_leb(Bytes b, size_t end, size_t &pos, uint64_t &out) {
  uint64_t v = 0;
  size_t p = pos;
  for (size_t k = 0; k < kMaxLebBytes; ++k) {
    if (p >= end) return false;
    const uint8_t c = b[p++];
    v |= static_cast<uint64_t>(c & 0x7F) << (7 * k);
    if (!(c & 0x80)) break;
  }
  pos = p;
  out = v;
  return true;
}

size_t skip_leb(Bytes b, size_t pos) {
  for (size_t k = 0; k < kMaxLebBytes && pos < b.size(); ++k)
    if (!(b[pos++] & 0x80)) break;
  return pos;
}

struct Range {
  size_t begin = 0, end = 0;
  size_t size() const { return end - begin; }
};

// Where the header ends: at the header marker, or, in a block without it whose values end in
// 0x21C1, after its four header numbers. Nothing when neither holds.
std::optional<size_t> find_header_end(Bytes b) {
  const size_t n = b.size();
  if (const size_t marker = find(b, 0, n, kHeaderMarker); marker != n) return marker;
  if (find(b, 0, n, kEndValue) == n) return std::nullopt;
  size_t end = 0;
  uint64_t ignored;
  for (int k = 0; k < kFallbackHeaderNumbers; ++k)
    if (!read_leb(b, n, end, ignored)) return std::nullopt;
  return end;
}

void read_header_numbers(Bytes header, ValueBlock &out) {
  uint64_t numbers[kHeaderNumbersRead];
  size_t count = 0;
  for (size_t pos = 0;
       count < kHeaderNumbersRead && read_leb(header, header.size(), pos, numbers[count]);)
    ++count;
  // A pair count of 0 wraps to the largest limit, as a missing one gives.
  if (count > kPairCountAt) out.limit = numbers[kPairCountAt] - 1;
  if (count > kExtraValueAt) out.m = numbers[kExtraValueAt];
  if (count > kExtraTimeAt) out.t5 = time_of_code(numbers[kExtraTimeAt]);
}

// The region split at every separator, empty segments included, except that a separator at its
// very end leaves no empty last segment.
std::vector<Range> split_at_separators(Bytes b, Range region) {
  std::vector<Range> segments;
  size_t start = region.begin;
  for (size_t i = region.begin; i < region.end; ++i) {
    if (b[i] != kSeparator) continue;
    segments.push_back({start, i});
    start = i + 1;
  }
  if (start < region.end) segments.push_back({start, region.end});
  return segments;
}

// Reads a segment's two-byte entries from its start while both bytes of one remain, and returns
// where the last one read ends. The top two bits of an entry's first byte give its kind: 1x a
// shift of kind 0 with a 7-bit offset, 01 a shift of kind 1 with a 6-bit offset, both added to
// `shifts`; 00 a pair of a 6-bit time delta and the value in the second byte, passed to
// on_pair(delta, value), which returns false to stop the segment.
template <class OnPair>
size_t read_entries(Bytes seg, std::vector<Shift> &shifts, OnPair &&on_pair) {
  size_t pos = 0;
  for (; pos + 1 < seg.size(); pos += 2) {
    const uint8_t lead = seg[pos];
    if (lead & 0x80) {
      shifts.push_back({0, static_cast<uint8_t>(lead & 0x7F)});
    } else if (lead & 0x40) {
      shifts.push_back({1, static_cast<uint8_t>(lead & 0x3F)});
    } else if (!on_pair(lead, seg[pos + 1])) {
      break;
    }
  }
  return pos;
}

// A region without separators: the first pair's delta sets the step, time_of_code(delta), and
// the pair's time; each later pair lies delta steps after the one before. Pairs past the limit
// end the region.
void read_unseparated(Bytes region, ValueBlock &out) {
  uint64_t step = 0;
  read_entries(region, out.shifts, [&](uint8_t delta, uint8_t value) {
    if (out.changes.size() > out.limit) return false;
    uint64_t time;
    if (out.changes.empty()) {
      step = time_of_code(delta);
      time = step;
    } else {
      time = out.changes.back().time + delta * step;
    }
    out.changes.push_back({time, value});
    return true;
  });
}

// One segment of a separated region: the deltas add up to a tick count, and a pair lies that
// many ticks less one after `base` (at `base` while the count is 0). An odd byte left at the
// end of a segment other than the last is one more value, a tick after the segment's previous
// pair or at `base`. `base` then moves to the segment's last pair.
void read_separated(Bytes seg, bool last, uint64_t &base, ValueBlock &out) {
  const size_t first = out.changes.size();
  uint64_t ticks = 0;
  const size_t read = read_entries(seg, out.shifts, [&](uint8_t delta, uint8_t value) {
    ticks += delta;
    out.changes.push_back({ticks == 0 ? base : base + (ticks - 1) * kSeparatedTick, value});
    return true;
  });
  if (!last && read < seg.size()) {
    const uint64_t time =
        out.changes.size() > first ? out.changes.back().time + kSeparatedTick : base;
    out.changes.push_back({time, seg[read]});
  }
  if (out.changes.size() > first) base = out.changes.back().time;
}

// The initial values of signals 1, 2, ... after the start-list marker, up to one of its stop
// patterns. `region_last` is the value region's last byte.
std::vector<uint8_t> read_start_list(Bytes b, size_t pos, uint8_t region_last) {
  constexpr uint8_t kValueEntry = 0x01; // 01 v, then a LEB128 number: the value v
  constexpr uint8_t kFill = 0xFF;       // the value a skipped number stands for, once
  const size_t n = b.size();
  std::vector<uint8_t> list;
  bool has_fill = false;
  auto add = [&](uint8_t v) {
    list.push_back(v);
    has_fill = has_fill || v == kFill;
  };
  while (pos + 1 < n) {
    const uint8_t lead = b[pos];
    if (lead == 0x00) {
      if (pos + 2 < n && b[pos + 1] == 0x00 && b[pos + 2] == 0x00) break; // 00 00 00 ends it
      ++pos;
    } else if (lead == kValueEntry) {
      // 0x38, the header marker's first byte, where the number would start ends the list.
      if (pos + 2 < n && b[pos + 2] == kHeaderMarker[0]) break;
      add(b[pos + 1]);
      pos = skip_leb(b, pos + 2);
    } else if (lead == kEndValue[0] && pos + 3 < n && b[pos + 1] == kEndValue[1] &&
               b[pos + 2] == kEndValue[2] && b[pos + 3] == kEndValue[3]) {
      break;
    } else if (lead >= 0x80) {
      pos = skip_leb(b, pos);
      if (region_last == kFill && !has_fill) add(kFill);
    } else {
      // Bytes 0x00 to 0x08, 0x27 and 0x38 (the header marker's first byte) are no values.
      if (!(lead <= 0x08 || lead == 0x27 || lead == kHeaderMarker[0])) add(lead);
      ++pos;
    }
  }
  return list;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

enum class SourceKind : uint8_t { Start, M, Changes, Shifted, Clock };

// One run of changes aimed at one signal; a block's changes are its sources in order.
struct Source {
  SignalId id;
  SourceKind kind;
  size_t arg; // start-list index or shift index
};

struct Plan {
  std::vector<Source> sources;
  uint64_t clock_end = 0;
  uint64_t count = 0; // changes in all sources, saturating
};

Plan plan_of(const ValueBlock &b, size_t names) {
  Plan plan;
  auto add = [&](SignalId id, SourceKind kind, size_t arg, uint64_t count) {
    plan.sources.push_back({id, kind, arg});
    plan.count = saturating_add(plan.count, count);
  };
  const size_t listed = b.start_list.size();
  for (size_t k = 0; k < listed && k + 1 < names; ++k)
    add(k + 1, SourceKind::Start, k, 1);
  if (b.m != 0 && listed + 1 < names) add(listed + 1, SourceKind::M, 0, 1);

  const size_t n = b.changes.size();
  size_t g = 0;
  if (listed != 0 || b.m != 0)
    g = std::min<size_t>(names == 0 ? 0 : names - 1, listed + 1 + (b.m != 0 ? 1 : 0));
  if (g < names && n != 0) add(g++, SourceKind::Changes, 0, n);
  for (size_t i = 0; i < b.shifts.size() && g < names; ++i, ++g)
    if (n != 0) add(g, SourceKind::Shifted, i, n);

  if (b.clock && b.clock->half != 0) {
    uint64_t last = 0;
    for (const TimeValue &c : b.changes)
      last = std::max(last, c.time);
    plan.clock_end = saturating_add(n == 0 ? 0 : last, 10);
    add(0, SourceKind::Clock, 0, plan.clock_end / b.clock->half + 1);
  }
  return plan;
}

void expand(const ValueBlock &b, const Plan &plan, const Source &src, std::vector<TimeValue> &out) {
  switch (src.kind) {
  case SourceKind::Start:
    out.push_back({0, b.start_list[src.arg]});
    break;
  case SourceKind::M:
    out.push_back({b.t5, b.m});
    break;
  case SourceKind::Changes:
    out.insert(out.end(), b.changes.begin(), b.changes.end());
    break;
  case SourceKind::Shifted: {
    const Shift s = b.shifts[src.arg];
    for (const TimeValue &c : b.changes)
      out.push_back({c.time + s.offset, s.kind == 1 ? (c.value & 1) : c.value});
    break;
  }
  case SourceKind::Clock: {
    const uint64_t half = b.clock->half, end = plan.clock_end;
    uint64_t v = b.clock->start;
    for (uint64_t t = 0;; t += half, v ^= 1) {
      out.push_back({t, v});
      if (end - t < half) break;
    }
    break;
  }
  }
}

} // namespace

std::optional<ValueBlock> parse_value_block(Bytes b) {
  const size_t n = b.size();
  if (n < kMinBlockSize) return std::nullopt;
  const std::optional<size_t> header_end = find_header_end(b);
  // The region starts after the header marker, or where it would end in a block without one.
  if (!header_end || *header_end + sizeof kHeaderMarker > n) return std::nullopt;
  ValueBlock out;
  read_header_numbers(b.first(*header_end), out);

  // The region runs up to the start-list marker, cut at the first all-ones word and then at the
  // first 0x21C1 word.
  Range region{*header_end + sizeof kHeaderMarker, n};
  const size_t start_marker = find(b, region.begin, n, kStartMarker);
  region.end = start_marker;
  region.end = find(b, region.begin, region.end, kAllOnes);
  region.end = find(b, region.begin, region.end, kEndValue);
  const auto region_bytes = b.subspan(region.begin, region.size());

  out.separators =
      std::find(region_bytes.begin(), region_bytes.end(), kSeparator) != region_bytes.end();
  if (out.separators) {
    // The last of two or more segments describes the clock.
    std::vector<Range> segments = split_at_separators(b, region);
    std::optional<Range> trailer;
    if (segments.size() >= 2) {
      trailer = segments.back();
      segments.pop_back();
    }
    uint64_t base = 0;
    for (size_t k = 0; k < segments.size(); ++k)
      read_separated(b.subspan(segments[k].begin, segments[k].size()), k + 1 == segments.size(),
                     base, out);
    if (trailer && trailer->size() > kClockPhaseAt && (b[trailer->begin] & kClockFlag)) {
      const uint8_t period = b[trailer->begin + kClockPeriodAt];
      const uint8_t phase = b[trailer->begin + kClockPhaseAt];
      out.clock =
          Clock{uint64_t{period} * kTimeUnit / 2, static_cast<uint8_t>(phase == '0' ? 0 : 1)};
    }
  } else {
    read_unseparated(region_bytes, out);
  }

  if (start_marker != n) {
    const uint8_t region_last = region.size() ? b[region.end - 1] : 0;
    out.start_list = read_start_list(b, start_marker + sizeof kStartMarker, region_last);
  }
  return out;
}

std::vector<Change> block_changes(const ValueBlock &block, size_t names) {
  const Plan plan = plan_of(block, names);
  std::vector<Change> out;
  std::vector<TimeValue> run;
  for (const Source &src : plan.sources) {
    run.clear();
    expand(block, plan, src, run);
    for (const TimeValue &tv : run)
      out.push_back({src.id, tv.time, tv.value});
  }
  return out;
}

ValueTable::ValueTable() {
  times_.insert(0);
}

bool ValueTable::add(const ValueBlock &block, size_t names) {
  Plan plan = plan_of(block, names);
  if (plan.count > kMaxChanges - taken_) return false;
  taken_ += plan.count;

  // Signals are independent, so each signal's changes are applied together, in block order.
  std::stable_sort(plan.sources.begin(), plan.sources.end(),
                   [](const Source &a, const Source &b) { return a.id < b.id; });
  const SignalId top =
      std::max<size_t>(names, plan.sources.empty() ? 0 : plan.sources.back().id + 1);
  if (columns_.size() < top) columns_.resize(top);

  std::vector<uint64_t> added{0};
  std::vector<TimeValue> writes, kept;
  std::vector<uint64_t> written;
  for (size_t i = 0; i < plan.sources.size();) {
    const SignalId id = plan.sources[i].id;
    writes.clear();
    for (; i < plan.sources.size() && plan.sources[i].id == id; ++i)
      expand(block, plan, plan.sources[i], writes);
    written.clear();
    for (const TimeValue &w : writes)
      written.push_back(w.time);
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());

    // An existing time right after a written one keeps the value it had: in the table by
    // index it is a filled cell that this block's fill does not touch. New times in between
    // take the value before them, which a lookup by time gives anyway.
    auto &col = columns_[id];
    kept.clear();
    for (const uint64_t t : written) {
      const auto next = times_.upper_bound(t);
      if (next == times_.end() || std::binary_search(written.begin(), written.end(), *next))
        continue;
      auto at = col.upper_bound(*next);
      if (at == col.begin()) continue;
      kept.push_back({*next, std::prev(at)->second});
    }
    for (const TimeValue &w : writes)
      col.insert_or_assign(w.time, w.value);
    for (const TimeValue &k : kept)
      col.insert_or_assign(k.time, k.value);
    added.insert(added.end(), written.begin(), written.end());
  }
  // Every named signal has a value from time 0 on once any block was read. Keys are never
  // removed, so signals given one by an earlier block need no second look.
  for (SignalId id = defaulted_; id < names; ++id)
    columns_[id].emplace(0, 0);
  defaulted_ = std::max(defaulted_, names);
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());
  times_.insert(added.begin(), added.end());
  return true;
}

void ValueTable::finish(TraceData &out) const {
  out.timestamps.assign(times_.begin(), times_.end());
  const auto &ts = out.timestamps;
  for (SignalId id = 0; id < columns_.size(); ++id) {
    auto from = ts.begin();
    for (const auto &[time, value] : columns_[id]) {
      from = std::lower_bound(from, ts.end(), time);
      out.store.set(id, static_cast<Index>(from - ts.begin()), ValueView::of_int(value));
    }
  }
  for (Index i = 1; i < ts.size(); ++i)
    out.store.forward_fill(i);
}

} // namespace wavesift::fsdb
