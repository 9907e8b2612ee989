#pragma once
// Value Change Dump reader. Lenient: malformed lines are ignored, never an error; the only
// failures are a file that cannot be opened and, in the faithful reading, a time of 2^64 or more
// (the exact reading reads it as 0).
//
//   auto r = vcd::from_file("sim.vcd");
//   if (r.ok()) TracePtr trace = share(std::move(r.value()));
#include <string>
#include <string_view>

#include "readers/reading.hpp"
#include "trace/records.hpp"
#include "util/result.hpp"

namespace wavesift::vcd {

Result<TraceData> from_file(const std::string &path, Reading reading = Reading::Exact);
// Reads VCD text already in memory (assumed to be UTF-8). Fails only as the faithful reading
// refuses a time.
Result<TraceData> parse(std::string_view text, Reading reading = Reading::Exact);

} // namespace wavesift::vcd
