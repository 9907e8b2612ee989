// Differential fuzzing of the chunked VCD reading: for both readings, text and file cut into
// tiny chunks (read on the pool, their logs placed or replayed) must give exactly the trace of
// reading them line by line: names, scopes, ids, widths, timestamps and every value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/cpp/trace_difference.hpp"
#include "memory_file.hpp"
#include "readers/vcd/chunked.hpp"

namespace {

using wavesift::Reading;
using wavesift::Result;
using wavesift::TraceData;
namespace vcd = wavesift::vcd;

// Both cuts must load alike, or fail alike with the same message.
void same_or_abort(Result<TraceData> by_lines, Result<TraceData> by_chunks, const char *what) {
  std::string difference;
  if (by_lines.ok() != by_chunks.ok())
    difference = by_lines.ok() ? "only the chunks fail" : "only the lines fail";
  else if (!by_lines.ok() && by_lines.error() != by_chunks.error())
    difference = "'" + by_lines.error() + "' against '" + by_chunks.error() + "'";
  else if (by_lines.ok())
    difference = wavesift::trace_difference(by_lines.value(), by_chunks.value());
  if (difference.empty()) return;
  std::fprintf(stderr, "%s by lines and by chunks: %s\n", what, difference.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string &path = fuzz::as_file(data, size);
  // Cuts that vary with the input, from a byte to a few lines; inputs under two chunks are read
  // line by line either way.
  const vcd::ChunkPlan by_lines{0, 1};
  const vcd::ChunkPlan tiny{1 + size % 61, 1 + size % 5};
  for (const Reading reading : {Reading::Exact, Reading::Faithful}) {
    const char *name = reading == Reading::Exact ? "exact" : "faithful";
    same_or_abort(vcd::read_text(text, reading, by_lines), vcd::read_text(text, reading, tiny),
                  name);
    same_or_abort(vcd::read_file(path, reading, by_lines), vcd::read_file(path, reading, tiny),
                  name);
  }
  return 0;
}
