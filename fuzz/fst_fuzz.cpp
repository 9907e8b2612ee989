// Fuzzes the FST container reader through both loaders. Any input must load or fail with one
// of the documented messages; the faithful trace must then build every column or report a
// damaged one with a documented message. A crash, a hang or any other outcome is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/cpp/fst_messages.hpp"
#include "read_trace.hpp"
#include "readers/fst/fst.hpp"

namespace {

void exact(const uint8_t *data, size_t size) {
  auto loaded = wavesift::fst::from_bytes({data, size});
  if (!loaded.ok()) {
    if (!fst_messages::known_message(loaded.error())) std::abort();
    return;
  }
  auto &t = loaded.value();
  // Every name is found again by its text.
  for (size_t k = 0; k < t.names.signal_count(); ++k)
    if (t.names.find_signal(t.names.signal_name(k)) != k) std::abort();
  t.store.seal();
}

void faithful(const uint8_t *data, size_t size) {
  auto opened = wavesift::fst::open_faithful_bytes({data, size});
  if (!opened.ok()) {
    if (!fst_messages::known_faithful_message(opened.error())) std::abort();
    return;
  }
  const wavesift::Trace &t = *opened.value();
  const auto ids = fuzz::all_ids(t);
  t.prepare_columns(ids);
  fuzz::read_trace(t, ids, fst_messages::known_message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  exact(data, size);
  faithful(data, size);
  return 0;
}
