#pragma once
// Reads chosen signals of an FST file, one at a time, from any number of threads at once.
//
//   auto opened = fst::SignalReader::open(std::move(reader)); // indexes every block's chains
//   fst::SignalReader::Scratch scratch;                       // one per thread
//   Status s = opened.value().read(handle, [&](const fst::Value &v) { ... }, scratch);
//
// A signal's changes come as the whole-file reader delivers them with the first block's frame
// always included: its value in that frame at step 0, then its chain in each block, in time
// order. Only that signal's chains are unpacked.
#include <cstdint>
#include <vector>

#include "readers/fst/chain_index.hpp"
#include "readers/fst/chains.hpp"
#include "readers/fst/reader.hpp"

namespace wavesift::fst {

class SignalReader {
public:
  // Checks every block's layout and chain index and unpacks the first block's frame; what
  // fails here (the reader's error text) would fail a read of every signal.
  static Result<SignalReader> open(Reader reader);

  const Reader &reader() const { return reader_; }
  Reader &reader() { return reader_; }

  // What one thread keeps from read to read: the buffer for unpacked chains, and where the
  // last read left each block's index (reads of ascending handles then decode each index
  // about once in all).
  struct Scratch {
    std::vector<uint8_t> chain;
    std::vector<IndexState> hints; // per block
  };

  // Delivers the changes of one handle (1 .. signal_count()). Safe to call concurrently, each
  // thread with its own scratch. Fails when one of the signal's chains is corrupt.
  Status read(uint32_t handle, ValueFn fn, Scratch &scratch) const;

  // Memory this reader holds besides the file and the reader's own tables.
  size_t bytes_used() const;

private:
  explicit SignalReader(Reader reader) : reader_(std::move(reader)) {}

  Reader reader_;
  std::vector<BlockLayout> layouts_; // per block of reader_.blocks()
  ChainIndex chains_;
  std::vector<uint8_t> frame_;         // the first block's frame, unpacked
  std::vector<uint64_t> frame_offset_; // per handle index in it; UINT64_MAX without a value
};

} // namespace wavesift::fst
