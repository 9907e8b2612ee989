// Fuzzes both readings of VCD (exact, and faithful with its naming rule), from text and from a
// file, as PyTrace.from_vcd_string, from_vcd and wavesift.load reach them. The exact reading never
// fails on any bytes; the faithful one refuses only a time past 64 bits. The traces are then read
// through the Trace interface. A file holds the same text as a string when it is UTF-8, so both
// must then give the same trace, or the same refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/cpp/trace_difference.hpp"
#include "memory_file.hpp"
#include "read_trace.hpp"
#include "readers/vcd/vcd.hpp"
#include "util/text.hpp"

namespace {

// The exact reading never refuses; the faithful one only a time past 64 bits.
void refusal_or_abort(const wavesift::Result<wavesift::TraceData> &loaded,
                      wavesift::Reading reading) {
  if (!loaded.ok() && (reading == wavesift::Reading::Exact ||
                       loaded.error().find("is too large: times go up to") == std::string::npos))
    std::abort();
}

void read(std::string_view text, const std::string &path, wavesift::Reading reading) {
  auto from_text = wavesift::vcd::parse(text, reading);
  auto from_file = wavesift::vcd::from_file(path, reading);
  refusal_or_abort(from_text, reading);
  refusal_or_abort(from_file, reading);
  // Text that is not UTF-8 cannot come from a Python string, and its lines are read apart from
  // a file's: only UTF-8 must read alike both ways.
  const bool alike = wavesift::text::valid_utf8(text);
  if (alike && from_text.ok() != from_file.ok()) std::abort();
  if (alike && !from_text.ok() && from_text.error() != from_file.error()) std::abort();
  if (alike && from_text.ok()) {
    const std::string difference = wavesift::trace_difference(from_text.value(), from_file.value());
    if (!difference.empty()) {
      std::fprintf(stderr, "text and file: %s\n", difference.c_str());
      std::abort();
    }
  }
  for (auto *loaded : {&from_text, &from_file}) {
    if (!loaded->ok()) continue;
    const wavesift::TracePtr t = wavesift::share(std::move(loaded->value()));
    fuzz::read_trace(*t, fuzz::all_ids(*t), [](std::string_view) { return false; });
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string &path = fuzz::as_file(data, size);
  read(text, path, wavesift::Reading::Exact);
  read(text, path, wavesift::Reading::Faithful);
  return 0;
}
