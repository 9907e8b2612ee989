#pragma once
// What differs between two trace records: names, scopes, ids, widths, times, the unit, and every
// column, both as run bytes and as the value at every index. Shared by the chunked-reading tests
// and the VCD differential fuzz target.
#include <cmath>
#include <string>
#include <vector>

#include "trace/records.hpp"

namespace wavesift {

// The first difference found, "" when there is none. Seals both stores.
inline std::string trace_difference(TraceData &expected, TraceData &actual) {
  const NameTable &en = expected.names, &an = actual.names;
  if (en.signal_names() != an.signal_names()) return "signal names differ";
  if (en.scopes() != an.scopes()) return "scopes differ";
  if (expected.timestamps != actual.timestamps) return "timestamps differ";
  if (en.ids() != an.ids()) return "ids differ";
  for (size_t k = 0; k < en.signal_count(); ++k)
    if (en.width(k) != an.width(k)) return "widths differ";
  if (expected.unknown_width != actual.unknown_width) return "unknown widths differ";
  if (expected.timescale != actual.timescale) return "time scales differ";
  expected.store.seal();
  actual.store.seal();
  if (expected.store.id_bound() != actual.store.id_bound()) return "id bounds differ";
  const Index indices = expected.timestamps.size() + 2;
  for (SignalId id = 0; id < expected.store.id_bound(); ++id) {
    const std::string at = " (id " + std::to_string(id) + ")";
    const Column *e = expected.store.column(id), *a = actual.store.column(id);
    if (!e != !a) return "columns differ" + at;
    if (!e) continue;
    if (e->length != a->length || e->records != a->records ||
        std::vector<uint8_t>(e->bytes.data(), e->bytes.data() + e->bytes.size()) !=
            std::vector<uint8_t>(a->bytes.data(), a->bytes.data() + a->bytes.size()))
      return "column runs differ" + at;
    ColumnCursor ec(e), ac(a);
    for (Index i = 0; i < indices; ++i) {
      const ValueView ev = ec.at(i), av = ac.at(i);
      const bool both_nan =
          ev.tag == Tag::Real && av.tag == Tag::Real && std::isnan(ev.real) && std::isnan(av.real);
      if (!values_equal(ev, av) && !both_nan)
        return "values differ (id " + std::to_string(id) + ", index " + std::to_string(i) + ")";
    }
  }
  return "";
}

} // namespace wavesift
