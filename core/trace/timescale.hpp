#pragma once
// The unit of a trace's timestamps: multiplier x 10^exponent seconds, e.g. 10 ns = {10, -9}.
#include <cstdint>
#include <optional>
#include <string_view>

namespace wavesift {

struct Timescale {
  uint32_t multiplier = 1; // 1, 10 or 100 in the files we read
  int32_t exponent = 0;    // power of ten of the unit, in seconds: -9 for ns
  bool operator==(const Timescale &) const = default;
};

// Text of a VCD $timescale body: "1ns", "10 ps", "100 fs" (white space optional, units s, ms,
// us, ns, ps, fs, as, zs). Absent when the text is none of these.
std::optional<Timescale> parse_timescale(std::string_view text);

// An FST header's exponent (10^exponent seconds) in the same form: -10 gives 100 ps.
Timescale timescale_from_exponent(int exponent);

// "s", "ms", "us", "ns", "ps", "fs", "as", "zs" for exponents 0, -3, ... -21; "" otherwise.
std::string_view unit_name(int32_t exponent);

} // namespace wavesift
