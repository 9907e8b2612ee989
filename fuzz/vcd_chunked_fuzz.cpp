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
using wavesift::TraceData;
namespace vcd = wavesift::vcd;

void same_or_abort(TraceData by_lines, TraceData by_chunks, const char *what) {
  const std::string difference = wavesift::trace_difference(by_lines, by_chunks);
  if (difference.empty()) return;
  std::fprintf(stderr, "%s by lines and by chunks: %s\n", what, difference.c_str());
  std::abort();
}

TraceData file_or_abort(const std::string &path, Reading reading, const vcd::ChunkPlan &plan) {
  auto loaded = vcd::read_file(path, reading, plan);
  if (!loaded.ok()) std::abort();
  return std::move(loaded.value());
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
    same_or_abort(file_or_abort(path, reading, by_lines), file_or_abort(path, reading, tiny), name);
  }
  return 0;
}
