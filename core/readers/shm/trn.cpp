#include "readers/shm/trn.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <span>

#include "trace/records.hpp"
#include "util/byte_order.hpp"

namespace wavesift::shm {
namespace {

constexpr uint32_t kMagic = 0xA19511BF;
constexpr size_t kMinFileSize = 24; // shorter files are skipped
constexpr size_t kResolutionAt = 8;

// Times are rescaled as t * scale / 1000: resolution code 5 gives a scale of 10, code 6 one of
// 100, and any other code 1000, which leaves times as they are.
constexpr uint64_t kScaleDivisor = 1000;
uint64_t time_scale(uint32_t resolution_code) {
  return resolution_code == 5 ? 10 : resolution_code == 6 ? 100 : kScaleDivisor;
}

// Block headers are 64 bytes that open with 00 1B 22 00; their fields are big-endian words.
constexpr uint32_t kBlockMark = 0x001B2200;
constexpr size_t kBlockHeaderSize = 64;
constexpr size_t kSpanAt = 28;
constexpr size_t kChangeCountAt = 40;
constexpr size_t kChangeEndAt = 48;
constexpr size_t kStateBeginAt = 52;
constexpr size_t kStateEndAt = 56;

struct Block {
  uint64_t span;        // the time the block covers
  uint64_t changes;     // how many changes it holds
  uint64_t change_end;  // end of its change area
  uint64_t state_begin; // start of its state area
  uint64_t state_end;   // end of the state area, where the change area begins
  uint64_t state_size() const { return state_end - state_begin; }
};

uint8_t bit_of(uint8_t byte, unsigned k) {
  return (byte >> k) & 1;
}

// A state byte gives a one-bit signal's level at time 0 in one of two encodings. Either bits 4
// and 3 read 01 (low) or 10 (high)...
unsigned level_bits(uint8_t byte) {
  return (byte >> 3) & 3;
}
bool has_level_bits(uint8_t byte) {
  return level_bits(byte) == 1 || level_bits(byte) == 2;
}
bool level_bits_high(uint8_t byte) {
  return level_bits(byte) == 2;
}
// ... or the byte is 0x00 or 0x40, bit 6 alone carrying the level.
constexpr unsigned kFlagLevelBit = 6;
bool is_flag_byte(uint8_t byte) {
  return byte == 0x00 || byte == 0x40;
}

// A lone change sits in the change area between a selector byte, which names the layout of its
// time code, and an end marker 01 8F or 01 81 after it.
bool is_end_marker(uint8_t first, uint8_t second) {
  return first == 0x01 && (second == 0x8F || second == 0x81);
}
// A selector is a byte 0x11 to 0x14 followed by a byte of 0x40 or more, or with 0x7C, 0x88 or
// 0xFC two bytes on.
bool is_selector(uint8_t selector, uint8_t next, uint8_t after_next) {
  return selector >= 0x11 && selector <= 0x14 &&
         (after_next == 0x7C || after_next == 0x88 || after_next == 0xFC || next >= 0x40);
}
// Change areas shorter than this hold no lone change.
constexpr uint64_t kMinLoneChangeArea = 12;

// One bit of a time code: bit `bit` of the byte `offset` bytes after the selector.
struct CodeBit {
  uint8_t offset, bit;
};

// The time codes of the selectors 0x13 and 0x12 (0x11 and 0x14 carry none). Their bits, least
// significant first, are spread over the bytes after the selector, all before the end marker.
// A code of b bits runs from 0 to 2^b - 1; its two extremes, all zeros and all ones, carry no
// time, and any other code c stands for the raw time (c * multiplier + span / 2) mod (2^b - 1).
// As 108 * 20 = 1 (mod 127) and 1297 * 363 = 1 (mod 2047), the codes hold
// 20 * (time - span / 2) and 363 * (time - span / 2) modulo 127 and 2047.
struct TimeCode {
  uint8_t selector;
  std::span<const CodeBit> bits;
  uint64_t multiplier;

  uint64_t range() const { return (uint64_t{1} << bits.size()) - 1; }
  size_t last_offset() const {
    return std::max_element(bits.begin(), bits.end(),
                            [](CodeBit x, CodeBit y) { return x.offset < y.offset; })
        ->offset;
  }
};
constexpr CodeBit kSevenBitCode[] = {{7, 2}, {7, 4}, {7, 6}, {6, 0}, {6, 2}, {4, 5}, {4, 6}};
constexpr CodeBit kElevenBitCode[] = {{5, 0}, {5, 2}, {5, 4}, {5, 5}, {5, 6}, {5, 7},
                                      {4, 1}, {4, 2}, {4, 5}, {1, 5}, {1, 7}};
constexpr TimeCode kTimeCodes[] = {{0x13, kSevenBitCode, 108}, {0x12, kElevenBitCode, 1297}};

// Up to eight one-bit signals packed in one byte, most significant bit first.
constexpr uint64_t kVectorLanes = 8;

// Answers the per-block pattern questions in O(log n) so that many headers pointing at one
// large area cost no more than one.
class PatternIndex {
public:
  explicit PatternIndex(std::span<const uint8_t> d) : d_(d) {
    lacks_level_bits_.resize(d.size() + 1);
    not_flag_byte_.resize(d.size() + 1);
    for (size_t p = 0; p < d.size(); ++p) {
      lacks_level_bits_[p + 1] = lacks_level_bits_[p] + !has_level_bits(d[p]);
      not_flag_byte_[p + 1] = not_flag_byte_[p] + !is_flag_byte(d[p]);
      if (p + 1 < d.size() && is_end_marker(d[p], d[p + 1])) end_markers_.push_back(p);
      if (p + 2 < d.size() && is_selector(d[p], d[p + 1], d[p + 2])) selectors_.push_back(p);
    }
  }

  bool all_level_bits(size_t from, size_t count) const {
    return none_failing(lacks_level_bits_, from, count, has_level_bits);
  }
  bool all_flag_bytes(size_t from, size_t count) const {
    return none_failing(not_flag_byte_, from, count, is_flag_byte);
  }
  // The first end marker, or selector, that starts in [from, to).
  std::optional<size_t> end_marker(size_t from, size_t to) const {
    return first(end_markers_, from, to);
  }
  std::optional<size_t> selector(size_t from, size_t to) const {
    return first(selectors_, from, to);
  }

private:
  // Counts are kept modulo 2^32 to hold memory at 4 bytes per file byte; that is exact for
  // ranges shorter than 2^32, and longer ones are checked byte by byte.
  bool none_failing(const std::vector<uint32_t> &prefix, size_t from, size_t count,
                    bool (*ok)(uint8_t)) const {
    if (count < (uint64_t{1} << 32)) return prefix[from + count] == prefix[from];
    for (size_t p = from; p < from + count; ++p)
      if (!ok(d_[p])) return false;
    return true;
  }

  static std::optional<size_t> first(const std::vector<size_t> &v, size_t from, size_t to) {
    const auto it = std::lower_bound(v.begin(), v.end(), from);
    if (it == v.end() || *it >= to) return std::nullopt;
    return *it;
  }

  std::span<const uint8_t> d_;
  // Prefix counts of the bytes failing each state encoding.
  std::vector<uint32_t> lacks_level_bits_, not_flag_byte_;
  std::vector<size_t> end_markers_, selectors_;
};

// Decodes the blocks in file order. Each block's signals follow those of the blocks before it:
// a block starts at the first signal not yet placed and covers as many as its state area has
// bytes, within the design's names.
class Decoder {
public:
  Decoder(std::span<const uint8_t> file, size_t names)
      : file_(file), names_(names), event_budget_(event_budget(file.size())),
        time_scale_(time_scale(be32(file, kResolutionAt))) {}

  TrnFile run() {
    scan();
    if (!blocks_.empty()) {
      const PatternIndex index(file_);
      uint64_t first_id = 0;
      for (size_t b = 0; b < blocks_.size(); ++b)
        if (!decode_block(index, blocks_[b], blocks_.size() - b - 1, first_id)) break;
    }
    TrnFile out;
    out.times.push_back(0);
    for (const TrnEvent &e : events_)
      out.times.push_back(e.time);
    if (longest_span_ != 0) out.times.push_back(rescale(longest_span_));
    std::sort(out.times.begin(), out.times.end());
    out.times.erase(std::unique(out.times.begin(), out.times.end()), out.times.end());
    out.events = std::move(events_);
    return out;
  }

private:
  // The signals of the block being decoded.
  struct Placement {
    uint64_t first_id; // the first signal not yet placed
    uint64_t unplaced; // the names from first_id on
    uint64_t covered;  // those the state area covers
  };

  enum class Outcome { NoMatch, Decoded, OutOfBudget };

  uint64_t rescale(uint64_t t) const { return t * time_scale_ / kScaleDivisor; }

  // A block's changes lie evenly over its span: change c of n at c * span / (n + 1).
  uint64_t change_time(const Block &block, uint64_t c) const {
    return c * rescale(block.span) / (block.changes + 1);
  }

  void scan() {
    const size_t len = file_.size();
    for (size_t h = 0; h + kBlockHeaderSize <= len;) {
      if (be32(file_, h) != kBlockMark) {
        ++h;
        continue;
      }
      const Block b{be32(file_, h + kSpanAt), be32(file_, h + kChangeCountAt),
                    be32(file_, h + kChangeEndAt), be32(file_, h + kStateBeginAt),
                    be32(file_, h + kStateEndAt)};
      longest_span_ = std::max(longest_span_, b.span);
      if (b.changes != 0 && b.state_begin < len && b.change_end <= len && b.state_end <= len &&
          b.state_end >= b.state_begin)
        blocks_.push_back(b);
      h += kBlockHeaderSize;
    }
  }

  bool room(uint64_t count) const { return count <= event_budget_ - events_.size(); }

  void add(SignalId id, uint64_t time, uint8_t bit) {
    events_.push_back({id, time, bit});
    if (time != 0) moving_.insert(id);
  }

  // Tries the decoders in turn and moves `first_id` past the block's signals. Returns false
  // when the event budget is spent and decoding stops.
  bool decode_block(const PatternIndex &index, const Block &block, size_t later_blocks,
                    uint64_t &first_id) {
    const uint64_t unplaced = names_ > first_id ? names_ - first_id : 0;
    const Placement at{first_id, unplaced, std::min(unplaced, block.state_size())};

    const Outcome levels = initial_levels(index, block, at);
    if (levels == Outcome::OutOfBudget) return false;
    bool decoded = levels == Outcome::Decoded;
    if (const auto lone = find_lone_change(index, block, at)) {
      // The change flips the level that bits 4 and 3 of the state byte give.
      if (lone->raw_time) {
        if (!room(1)) return false;
        add(at.first_id, rescale(*lone->raw_time),
            level_bits_high(file_[block.state_begin]) ? 0 : 1);
      }
    } else if (!decoded && has_vector_shape(block)) {
      if (!decode_vector(block, at)) return false;
      decoded = true;
    }
    if (decoded && !add_toggles(block, at)) return false;

    first_id += decoded ? at.covered : undecoded_share(block, at, later_blocks);
    return true;
  }

  // The state area holds one byte per covered signal: its level at time 0, in either encoding
  // as long as all the bytes use the same one.
  Outcome initial_levels(const PatternIndex &index, const Block &block, const Placement &at) {
    if (at.covered == 0) return Outcome::NoMatch;
    const bool level_bytes = index.all_level_bits(block.state_begin, at.covered);
    if (!level_bytes && !index.all_flag_bytes(block.state_begin, at.covered))
      return Outcome::NoMatch;
    if (!room(at.covered)) return Outcome::OutOfBudget;
    for (uint64_t k = 0; k < at.covered; ++k) {
      const uint8_t byte = file_[block.state_begin + k];
      add(at.first_id + k, 0, level_bytes ? level_bits_high(byte) : bit_of(byte, kFlagLevelBit));
    }
    return Outcome::Decoded;
  }

  // A lone change of a block of one change and one state byte. Where its pattern is, the vector
  // layout is not, whether or not a time decodes.
  struct LoneChange {
    std::optional<uint64_t> raw_time; // when the code gives one no later than the span
  };

  std::optional<LoneChange> find_lone_change(const PatternIndex &index, const Block &block,
                                             const Placement &at) const {
    if (block.changes != 1 || block.state_size() != 1 || at.first_id >= names_) return std::nullopt;
    const uint64_t change_area = block.state_end;
    if (block.change_end < change_area || block.change_end - change_area < kMinLoneChangeArea)
      return std::nullopt;
    // The end marker lies inside the area from its fifth byte on, but not right there; the
    // selector from the area's second byte on, three bytes or more before the marker.
    const auto marker = index.end_marker(change_area + 4, block.change_end - 1);
    if (!marker || *marker == change_area + 4) return std::nullopt;
    const auto selector = index.selector(change_area + 1, *marker - 3);
    if (!selector) return std::nullopt;
    LoneChange lone{raw_time(block, *selector, *marker)};
    if (lone.raw_time && *lone.raw_time > block.span) lone.raw_time.reset();
    return lone;
  }

  std::optional<uint64_t> raw_time(const Block &block, size_t selector, size_t marker) const {
    for (const TimeCode &tc : kTimeCodes) {
      if (file_[selector] != tc.selector) continue;
      if (selector + tc.last_offset() >= marker) return std::nullopt;
      uint64_t code = 0;
      for (size_t k = 0; k < tc.bits.size(); ++k)
        code |= uint64_t{bit_of(file_[selector + tc.bits[k].offset], tc.bits[k].bit)} << k;
      if (code == 0 || code == tc.range()) return std::nullopt;
      return (code * tc.multiplier + block.span / 2) % tc.range();
    }
    return std::nullopt;
  }

  // The state area holds the packed byte at time 0 and one byte per change (n + 1 bytes), then
  // one to three bytes more.
  static bool has_vector_shape(const Block &block) {
    const uint64_t size = block.state_size();
    return block.changes >= 2 && block.span != 0 && block.changes + 2 <= size &&
           size <= block.changes + 4;
  }

  // Each change byte is XORed onto the packed value before it; a signal changes where its bit
  // does. The block counts as decoded even when no signal is left to place.
  bool decode_vector(const Block &block, const Placement &at) {
    if (at.first_id >= names_) return true;
    const uint64_t lanes = std::min(kVectorLanes, at.unplaced);
    if (lanes * (block.changes + 1) > event_budget_ - events_.size()) return false;
    auto lane_bit = [](uint8_t packed, uint64_t k) { return bit_of(packed, 7 - k); };
    uint8_t packed = file_[block.state_begin];
    for (uint64_t k = 0; k < lanes; ++k)
      add(at.first_id + k, 0, lane_bit(packed, k));
    for (uint64_t j = 0; j < block.changes; ++j) {
      const uint8_t next = packed ^ file_[block.state_begin + 1 + j];
      const uint64_t t = change_time(block, j + 1);
      for (uint64_t k = 0; k < lanes; ++k)
        if (lane_bit(next, k) != lane_bit(packed, k)) add(at.first_id + k, t, lane_bit(next, k));
      packed = next;
    }
    return true;
  }

  // A decoded block whose covered signals have not changed yet in this file toggles them all at
  // each of its changes, from the level that bits 4 and 3 of their state bytes give.
  bool add_toggles(const Block &block, const Placement &at) {
    if (block.span == 0 || at.covered == 0 || moved(at.first_id, at.covered)) return true;
    if (block.changes > (event_budget_ - events_.size()) / at.covered) return false;
    for (uint64_t c = 1; c <= block.changes; ++c) {
      const uint64_t t = change_time(block, c);
      for (uint64_t k = 0; k < at.covered; ++k)
        add(at.first_id + k, t,
            static_cast<uint8_t>((c & 1) ^ level_bits_high(file_[block.state_begin + k])));
    }
    return true;
  }

  // The signals a block that no decoder took passes over: one when its state area is empty,
  // else those not yet placed less one for each block still to come, but at least one.
  static uint64_t undecoded_share(const Block &block, const Placement &at, size_t later_blocks) {
    if (block.state_size() == 0) return 1;
    return std::max<uint64_t>(1, at.unplaced > later_blocks ? at.unplaced - later_blocks : 0);
  }

  // Whether any signal in [from, from + count) already changed after time 0 in this file.
  bool moved(uint64_t from, uint64_t count) const {
    const auto it = moving_.lower_bound(from);
    return it != moving_.end() && *it - from < count;
  }

  std::span<const uint8_t> file_;
  size_t names_;
  uint64_t event_budget_;
  uint64_t time_scale_;
  uint64_t longest_span_ = 0; // over every header, block or not
  std::vector<Block> blocks_;
  std::vector<TrnEvent> events_;
  std::set<SignalId> moving_;
};

} // namespace

uint64_t event_budget(size_t file_size) {
  return kEventBudgetBase + 8 * uint64_t{file_size};
}

std::optional<TrnFile> decode_trn(std::span<const uint8_t> data, size_t names) {
  if (data.size() < kMinFileSize || be32(data, 0) != kMagic || names == 0) return std::nullopt;
  return Decoder(data, names).run();
}

void write_transitions(std::span<const TrnFile> files, size_t names, TraceData &record) {
  if (files.empty()) {
    record.timestamps = {0};
    return;
  }
  std::vector<uint64_t> times;
  size_t total = 0;
  for (const TrnFile &f : files) {
    times.insert(times.end(), f.times.begin(), f.times.end());
    total += f.events.size();
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  struct Write {
    SignalId id;
    Index index;
    uint8_t bit;
  };
  std::vector<Write> writes;
  writes.reserve(total);
  for (const TrnFile &f : files)
    for (const TrnEvent &e : f.events) {
      const Index index = std::lower_bound(times.begin(), times.end(), e.time) - times.begin();
      writes.push_back({e.id, index, e.bit});
    }
  // Column by column in index order keeps the store's appends cheap; stability keeps the
  // later of two writes to one cell last.
  std::stable_sort(writes.begin(), writes.end(), [](const Write &x, const Write &y) {
    return x.id != y.id ? x.id < y.id : x.index < y.index;
  });

  SignalStore &store = record.store;
  size_t w = 0;
  for (SignalId id = 0; id < names; ++id) {
    const bool set_at_zero = w < writes.size() && writes[w].id == id && writes[w].index == 0;
    if (!set_at_zero) store.set(id, 0, ValueView::of_int(0));
    while (w < writes.size() && writes[w].id == id) {
      size_t last = w;
      while (last + 1 < writes.size() && writes[last + 1].id == id &&
             writes[last + 1].index == writes[w].index)
        ++last;
      store.set(id, writes[last].index, ValueView::of_int(writes[last].bit));
      w = last + 1;
    }
  }
  for (Index i = 1; i < times.size(); ++i)
    store.forward_fill(i);
  record.timestamps = std::move(times);
}

} // namespace wavesift::shm
