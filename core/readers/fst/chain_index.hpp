#pragma once
// A block's chain index: where each signal's chain lies in the block's changes area.
//
// The index is a sequence of entries in handle order: a chain's offset (as a delta from the
// previous chain's), a run of handles without a chain, or an alias (a handle whose chain is
// another handle's). A chain runs to the next chain's offset, the last one to the end of the
// area. Aliases name their target by index; a target without a chain of its own (absent, or
// itself an alias) leaves the alias without data.
//
// Two ways to read it: every handle's chain at once (parse_index, for a reader of all
// signals), or one handle's chain at a time (ChainIndex, for a reader of chosen signals).
#include <cstdint>
#include <optional>
#include <vector>

#include "readers/fst/cursor.hpp"
#include "readers/fst/format.hpp"

namespace wavesift::fst {

// Where one handle's chain lies, relative to the start of the changes area.
struct ChainLoc {
  uint64_t index = 0; // handle - 1
  uint64_t offset = 0;
  uint64_t length = 0; // 0: no data
};

// Every handle of the block that has data, in handle order. Fails on a malformed index.
Status parse_index(Bytes index, BlockType type, uint64_t area, std::vector<ChainLoc> &out);

// The index decoder's state between two entries.
struct IndexState {
  uint64_t pos = 0;         // in the index bytes
  uint64_t next = 0;        // handle index of the next entry
  uint64_t prev_offset = 0; // the last chain's offset
  uint32_t prev_alias = 0;  // the last alias target (a zero in the newest encoding repeats it)
};
static_assert(sizeof(IndexState) == 32);

// The chains of the blocks of one file, found per handle without decoding a whole index each
// time: the index decoder's state is kept at every kStride-th handle, so finding a handle
// decodes at most kStride entries (and those up to the next chain), and searches for
// ascending handles with a hint decode each entry about once. Memory per block is
// 32 bytes per kStride handles: 1.6 KB for 3,200 signals, 50 MB for 100,000 signals in 1,000
// blocks, against the 100+ MB those indices take in the file. The index bytes themselves are
// read in place.
class ChainIndex {
public:
  static constexpr uint64_t kStride = 64;

  // Decodes a block's whole index once (failing as parse_index would) and keeps the states
  // that find() starts from. `handles` is the number of handles the file declares.
  Status add_block(Bytes index, BlockType type, uint64_t area, uint64_t handles);

  // The chain of handle index `h` (below `handles`) in the k-th block added, if it has one.
  // `hint` (a state per block, starting default) remembers where the search ended: searches
  // for ascending handles then decode each index once in all, not up to kStride entries each.
  std::optional<ChainLoc> find(size_t block, uint64_t h, IndexState *hint = nullptr) const;

  size_t bytes_used() const;

private:
  struct Indexed {
    Bytes index;
    BlockType type;
    uint64_t area;
    std::vector<IndexState> states; // states[s]: before the entry covering handle s * kStride
  };
  static std::optional<ChainLoc> find_in(const Indexed &b, uint64_t h, bool follow_alias,
                                         IndexState *hint);

  std::vector<Indexed> blocks_;
};

} // namespace wavesift::fst
