#pragma once
// The record every reader builds, and how a finished record becomes a shared, read-only Trace.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signal/store.hpp"
#include "trace/name_table.hpp"
#include "trace/timescale.hpp"
#include "trace/trace.hpp"

namespace wavesift {

struct TraceData {
  NameTable names; // signal names with their ids and widths, and scopes
  std::vector<uint64_t> timestamps;
  SignalStore store;
  // signal_width() of a name the trace does not hold: 0 for VCD, 1 for every other format.
  uint32_t unknown_width = 1;
  // The file's time unit, where the reader learns it (the faithful readings).
  std::optional<Timescale> timescale;
};

// Seals the record's store and moves it behind the interface.
TracePtr share(TraceData record);

} // namespace wavesift
