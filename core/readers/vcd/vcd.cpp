/*
 * Both entry points hand a default ChunkPlan to the chunked readers, for a file or for text.
 */
#include "readers/vcd/vcd.hpp"

#include "readers/vcd/chunked.hpp"

namespace wavesift::vcd {

Result<TraceData> from_file(const std::string &path, Reading reading) {
  return read_file(path, reading, ChunkPlan{});
}

Result<TraceData> parse(std::string_view text, Reading reading) {
  return read_text(text, reading, ChunkPlan{});
}

} // namespace wavesift::vcd
