/*
 * Gives one signal's changes without decoding the whole file. open takes a Reader, checks each
 * block's layout, registers the blocks with the chain index in block order, and unpacks the first
 * block's frame once, noting where each handle's value sits in it. read then passes that frame
 * value, then unpacks and walks only the handle's own chain in each block. The reader's state is
 * not changed by read; per-thread state lives in the caller's Scratch.
 */
#include "readers/fst/signal_reader.hpp"

#include "readers/fst/codecs.hpp"

namespace wavesift::fst {
namespace {

constexpr uint64_t kNoFrameValue = UINT64_MAX;

} // namespace

Result<SignalReader> SignalReader::open(Reader reader) {
  SignalReader r(std::move(reader));
  const Bytes file = r.reader_.bytes();
  const auto &blocks = r.reader_.blocks();
  const size_t handles = r.reader_.signal_count();
  r.layouts_.resize(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    BlockLayout &layout = r.layouts_[k];
    if (Status s = read_layout(file, blocks[k], layout); !s.ok()) return s.take_error();
    // Blocks are added in the order of reader_.blocks(), so the block number k given to
    // chains_.find in read names the same block.
    if (Status s = r.chains_.add_block(layout.index, blocks[k].type, layout.area, handles); !s.ok())
      return s.take_error();
  }
  // Handles past the frame's handle count, and variable-length ones, keep kNoFrameValue, so read
  // gives them no initial value.
  r.frame_offset_.assign(handles, kNoFrameValue);
  if (blocks.empty()) return r;
  const BlockLayout &first = r.layouts_.front();
  if (Status s = read_maybe_zlib(first.frame, first.frame_plain, r.frame_); !s.ok())
    return s.take_error();
  // The frame and the geometry may disagree on the handle count; only handles both know get an
  // offset.
  const uint64_t n = std::min<uint64_t>(first.frame_handles, handles);
  uint64_t pos = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t len = r.reader_.shape(k).length;
    if (len == 0) continue; // variable-length signals have no initial value
    // pos never passes frame_.size(), so the subtraction cannot wrap; with a 10-byte frame, pos 8
    // and a length of 4 this fails.
    if (r.frame_.size() - pos < len) return errors::io();
    r.frame_offset_[k] = pos;
    pos += len;
  }
  return r;
}

Status SignalReader::read(uint32_t handle, ValueFn fn, Scratch &scratch) const {
  // Handles start at 1, so handle 3 reads index 2 of the shape and frame tables.
  const uint64_t index = handle - uint64_t{1};
  const Shape shape = reader_.shape(index);
  if (frame_offset_[index] != kNoFrameValue)
    fn(frame_value(frame_.data() + frame_offset_[index], shape));
  const Bytes file = reader_.bytes();
  const auto &blocks = reader_.blocks();
  scratch.hints.resize(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    // A block with no time steps gives no changes, matching read_block in the whole-file path.
    if (blocks[k].table_count == 0) continue;
    // The hint lets reads of ascending handles resume where the last search in this block stopped.
    const auto loc = chains_.find(k, index, &scratch.hints[k]);
    if (!loc) continue;
    Bytes records;
    if (Status s =
            unpack_chain(file, layouts_[k], loc->offset, loc->length, scratch.chain, records);
        !s.ok())
      return s;
    if (Status s = walk_chain(records, shape, blocks[k], fn); !s.ok()) return s;
  }
  return {};
}

size_t SignalReader::bytes_used() const {
  return layouts_.capacity() * sizeof(BlockLayout) + chains_.bytes_used() + frame_.capacity() +
         frame_offset_.capacity() * sizeof(uint64_t);
}

} // namespace wavesift::fst
