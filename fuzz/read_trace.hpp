#pragma once
// Reads a loaded trace the way the queries do: every name looked up, every column built and
// every run of values read. A column that cannot be built (a lazily decoded file found damaged)
// throws TraceReadError, which must carry a message `accepted` knows; anything else aborts.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "trace/read_error.hpp"
#include "trace/trace.hpp"

namespace fuzz {

template <class Accepted>
void read_trace(const wavesift::Trace &t, const std::vector<wavesift::SignalId> &ids,
                Accepted accepted) {
  // Every name is found again by its text.
  const wavesift::NameTable &names = t.names();
  for (size_t k = 0; k < names.signal_count(); ++k) {
    const std::string name = names.signal_name(k);
    if (names.find_signal(name) != k) std::abort();
    (void)t.signal_id(name);
    (void)t.signal_width(name);
  }
  const size_t steps = t.timestamps().size();
  for (const wavesift::SignalId id : ids) {
    try {
      wavesift::ColumnCursor cursor(t.column(id));
      for (size_t i = 0; i < steps; i = cursor.run_end())
        (void)cursor.at(i);
    } catch (const wavesift::TraceReadError &e) {
      if (!accepted(std::string_view(e.what()))) std::abort();
    }
  }
}

// Every id that may have a column, ascending.
inline std::vector<wavesift::SignalId> all_ids(const wavesift::Trace &t) {
  std::vector<wavesift::SignalId> ids(t.id_bound());
  for (size_t k = 0; k < ids.size(); ++k)
    ids[k] = k;
  return ids;
}

} // namespace fuzz
