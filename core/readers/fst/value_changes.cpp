// Every signal's value changes, block by block (the layout is described in chains.hpp).
#include "readers/fst/chain_index.hpp"
#include "readers/fst/chains.hpp"
#include "readers/fst/codecs.hpp"
#include "readers/fst/reader.hpp"

namespace wavesift::fst {

// Buffers reused from block to block in one read_value_changes call, so a block's decoding need
// not allocate afresh.
struct Reader::Scratch {
  BlockLayout layout;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> chain;
  std::vector<ChainLoc> locs;
};

Status Reader::read_value_changes(ChangeFn fn, bool whole_first_frame) const {
  Scratch s;
  // Only the first block can deliver its frame; the address comparison picks it out.
  for (const Block &b : blocks_)
    if (Status st = read_block(b, &b == &blocks_.front(), whole_first_frame, fn, s); !st.ok())
      return st;
  return {};
}

Status Reader::deliver_frame(Bytes frame, uint64_t frame_handles, uint64_t time,
                             ChangeFn fn) const {
  // Frame values are packed back to back in handle order, so each offset is the sum of the earlier
  // lengths.
  const uint64_t n = std::min<uint64_t>(frame_handles, lengths_.size());
  size_t pos = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const Shape sh = shape(k);
    if (sh.length == 0) continue; // variable-length signals have no initial value
    if (frame.size() - pos < sh.length) return errors::io();
    fn(time, static_cast<uint32_t>(k + 1), frame_value(frame.data() + pos, sh));
    pos += sh.length;
  }
  return {};
}

Status Reader::read_block(const Block &b, bool first, bool whole_frame, ChangeFn fn,
                          Scratch &s) const {
  if (Status st = read_layout(data_, b, s.layout); !st.ok()) return st;
  const uint64_t *times = time_table_->data();
  const size_t count = b.table_count;
  // The table puts the block's start time first exactly when the chain is empty or begins after
  // it; with start 100 and a chain from 105, step 0 is time 100 and the frame is delivered there.
  if (first && (whole_frame || count == 0 || times[b.table_begin] > b.start)) {
    if (Status st = read_maybe_zlib(s.layout.frame, s.layout.frame_plain, s.frame); !st.ok())
      return st;
    if (Status st = deliver_frame(s.frame, s.layout.frame_handles, b.start, fn); !st.ok())
      return st;
  }
  // The index is parsed before the count check, so a corrupt index fails even in a block with no
  // time steps.
  if (Status st = parse_index(s.layout.index, b.type, s.layout.area, s.locs); !st.ok()) return st;
  if (count == 0) return {};
  for (const ChainLoc &l : s.locs) {
    // Chains of length zero carry no changes, and indices past the geometry have no shape.
    if (l.length == 0 || l.index >= lengths_.size()) continue;
    Bytes records;
    if (Status st = unpack_chain(data_, s.layout, l.offset, l.length, s.chain, records); !st.ok())
      return st;
    const auto handle = static_cast<uint32_t>(l.index + 1);
    // walk_chain gives each change its step in the time table, so its time is a lookup rather than
    // a search.
    const Status st = walk_chain(records, shape(l.index), b,
                                 [&](const Value &v) { fn(times[v.step], handle, v); });
    if (!st.ok()) return st;
  }
  return {};
}

} // namespace wavesift::fst
