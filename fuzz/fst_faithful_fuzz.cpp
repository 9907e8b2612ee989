// Fuzzes the faithful FST reading as wavesift.load uses it: the hierarchy (names, scopes, enum
// tables, attributes) and time table at opening, then each signal decoded lazily on its first
// use, one at a time on this thread, highest id first (the fst target builds them all at once
// on the pool instead). Opening must succeed or fail with a documented message; a damaged
// signal must throw a documented message, and the same one again when asked again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/cpp/fst_messages.hpp"
#include "read_trace.hpp"
#include "readers/fst/fst.hpp"

namespace {

// The message a second read of a signal gives, "" when the column builds.
std::string failure_of(const wavesift::Trace &t, wavesift::SignalId id) {
  try {
    (void)t.column(id);
  } catch (const wavesift::TraceReadError &e) {
    return e.what();
  }
  return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto opened = wavesift::fst::open_faithful_bytes({data, size});
  if (!opened.ok()) {
    if (!fst_messages::known_faithful_message(opened.error())) std::abort();
    return 0;
  }
  const wavesift::Trace &t = *opened.value();
  auto ids = fuzz::all_ids(t);
  std::reverse(ids.begin(), ids.end());
  fuzz::read_trace(t, ids, fst_messages::known_message);
  // A column is decided once: asked again, a signal gives the same outcome.
  if (!ids.empty()) {
    const std::string first = failure_of(t, ids.front());
    if (failure_of(t, ids.front()) != first) std::abort();
  }
  return 0;
}
