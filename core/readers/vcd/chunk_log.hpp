#pragma once
// What one chunk of a dump does to a trace, recorded apart from the trace, so that chunks can be
// read on several threads at once and then applied in order.
//
// Positions are chunk-local: segment 0 is the stretch before the chunk's first time step,
// segment k the stretch after its k-th. A change is one record in a byte stream:
// varint(id << 1 | moved), then, when the segment moved on since the previous record,
// varint(segment advance), then the value in the store's encoded form.
#include <cstdint>
#include <vector>

#include "signal/store.hpp"
#include "signal/value_codec.hpp"

namespace wavesift::vcd {

struct ChunkLog {
  std::vector<uint64_t> times; // the time steps the chunk opens, in order
  uint64_t lines = 0;          // the chunk's lines, when the reading counts them
  std::vector<uint8_t> changes;
  uint64_t last_segment = 0;        // of the last record
  bool changes_before_time = false; // some change lies in segment 0
  // The chunk holds what only the live reader can do (a declaration, say): it must be read
  // again there, and nothing else here counts.
  bool replay = false;
  bool unknown_codes = false; // a change named a code the reader did not know (yet)
  size_t codes_known = 0;     // how many codes the reader knew while this chunk was read
  bool clean_end = true;      // the chunk ends outside anything that spans lines

  // Empties the log for a new chunk, keeping its buffers.
  void reset(size_t codes) {
    times.clear();
    changes.clear();
    lines = 0;
    last_segment = 0;
    changes_before_time = replay = unknown_codes = false;
    codes_known = codes;
    clean_end = true;
  }
  void open_segment(uint64_t time) { times.push_back(time); }
  void change(SignalId id, const ValueView &value) {
    const uint64_t segment = times.size();
    const bool moved = segment != last_segment;
    codec::put_varint(changes, (static_cast<uint64_t>(id) << 1) | moved);
    if (moved) {
      codec::put_varint(changes, segment - last_segment);
      last_segment = segment;
    }
    if (value.tag == Tag::Int && value.num < codec::kSmallIntLimit)
      changes.push_back(static_cast<uint8_t>(value.num)); // the encoded form of a small Int
    else
      codec::encode_value(changes, value);
    if (segment == 0) changes_before_time = true;
  }
};

// The records of a log, in order.
class ChunkRecords {
public:
  explicit ChunkRecords(const ChunkLog &log)
      : p_(log.changes.data()), end_(log.changes.data() + log.changes.size()) {}

  bool next() {
    if (p_ == end_) return false;
    const uint64_t key = codec::get_varint(p_);
    id = static_cast<SignalId>(key >> 1);
    if (key & 1) segment += codec::get_varint(p_);
    value = p_;
    size = codec::encoded_size(p_);
    p_ += size;
    return true;
  }

  SignalId id = 0;
  uint64_t segment = 0;
  const uint8_t *value = nullptr; // encoded
  size_t size = 0;

private:
  const uint8_t *p_, *end_;
};

// Where the segments of a chunk land in the trace: segment 0 at `first`, segment k >= 1 at
// second + k - 1.
struct Placement {
  Index first = 0, second = 0;
  Index index_of(uint64_t segment) const { return segment == 0 ? first : second + segment - 1; }
};

} // namespace wavesift::vcd
