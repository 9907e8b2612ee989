#pragma once
// The value-change area of one block, shared by the reader of every signal (value_changes.cpp)
// and the reader of chosen signals (signal_reader.hpp). Layout of a block after its section
// length, start and end times and traversal memory size:
//   frame: varints (plain length, packed length, handle count), zlib'd values at the start
//   changes: varint handle count, pack byte ('4' LZ4, 'F' FastLZ, else zlib), then one chain
//            per signal: varint plain length (0 = stored raw) and the packed chain
//   index: varint-coded chain offsets per handle, runs of absent handles and aliases,
//          followed by its own length as a u64 (chain_index.hpp)
//   time section: packed time deltas, then three u64s
// A chain is a sequence of (varint: time-index delta and flags, value) records.
#include <cstdint>
#include <vector>

#include "readers/fst/reader.hpp"

namespace wavesift::fst {

struct BlockLayout {
  Bytes frame;                // packed
  uint64_t frame_plain = 0;   // its unpacked length
  uint64_t frame_handles = 0; // signals it holds
  uint64_t changes = 0;       // file offset of the pack byte, where chain offsets count from
  uint8_t pack = 0;
  Bytes index;
  uint64_t area = 0; // length of the changes area: pack byte and chains
};

// Finds the parts of block `b` in the file's bytes.
Status read_layout(Bytes file, const Block &b, BlockLayout &out);

// The records of one chain, stored at [offset, offset + length) of the changes area, unpacked
// into `scratch` when packed.
Status unpack_chain(Bytes file, const BlockLayout &layout, uint64_t offset, uint64_t length,
                    std::vector<uint8_t> &scratch, Bytes &records);

using ValueFn = FunctionRef<void(const Value &value)>;

// Calls `fn` for every record of a chain of block `b`, in order, up to the block's delivered
// entries; each value's step is its position in the reader's time table.
Status walk_chain(Bytes records, Shape shape, const Block &b, ValueFn fn);

// The value of a signal in a frame, which holds one character per bit (8 bytes for a real);
// `p` has shape.length bytes. Variable-length signals (length 0) have none in a frame.
Value frame_value(const uint8_t *p, Shape shape);

} // namespace wavesift::fst
