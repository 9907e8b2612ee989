#pragma once
// The exact reading of VCD text: every line by its own rule. $scope, $upscope and $var lines
// declare wherever they stand, every '#' line opens an index, value lines count from the first
// '#' line on and are stored with the engine's 64-bit values.
//
// Besides line by line, a chunk of the dump can be read on its own (ChunkParser, against the
// declarations read so far) into a ChunkLog, which place() then fits into the trace: that is
// how chunks are read on several threads.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "readers/vcd/chunk_log.hpp"
#include "readers/vcd/codes.hpp"
#include "trace/records.hpp"

namespace wavesift::vcd {

class ExactBuilder {
public:
  ExactBuilder();
  // One line of input, without its '\n'.
  void line(std::string_view raw);
  TraceData finish();
  // The exact reading refuses no input.
  bool failed() const { return false; }

  class ChunkParser {
  public:
    ChunkParser(const ExactBuilder &reader, ChunkLog &log) : reader_(reader), log_(log) {}
    // A line of the chunk (`ascii` is for readings that split lines into words).
    void line(std::string_view raw, bool ascii);
    void end() {}

  private:
    const ExactBuilder &reader_;
    ChunkLog &log_;
    std::vector<uint8_t> bits_;
  };

  // Whether the log can stand for its chunk's lines at this point of the reading. If it can,
  // opens its time steps as those lines would have and says where its segments land; the
  // caller then writes its changes into store().
  bool place(const ChunkLog &log, Placement &at);
  SignalStore &store() { return t_.store; }
  size_t codes_known() const { return codes_.size(); }

private:
  void keyword_line(std::string_view s);
  void var_line(std::string_view s);
  void open_index(uint64_t time);
  void queue(SignalId id, const ValueView &v);
  void apply_oldest();
  void flush();

  TraceData t_;
  SignalId next_id_ = 0;
  std::vector<NameNode> scope_stack_; // the open scopes, innermost last
  std::vector<std::string_view> tokens_;
  std::vector<uint8_t> bits_;
  CodeTable codes_;
  struct Pending {
    SignalId id;
    ValueView value;
  };
  static constexpr size_t kQueueDepth = 16;
  std::array<Pending, kQueueDepth> pending_{};
  size_t pending_head_ = 0, pending_count_ = 0;
  Index index_ = 0;
  bool in_dump_ = false;
};

} // namespace wavesift::vcd
