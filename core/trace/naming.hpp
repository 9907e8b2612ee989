#pragma once
// The faithful naming rule, one for every format, so that one simulation's VCD and FST give
// the same names: scope path + reference; a bit-select that is part of the reference stays
// (mem[3], gen_reg[1]); a range ([7:0], written apart or glued on) is not part of the name.
// An escaped identifier (\cfg.mode) is one component, kept as written.
#include <span>
#include <string>
#include <string_view>

namespace wavesift {

// A declaration's name from its reference token and the tokens written after it (VCD:
// "mem[0]" then "[7:0]"; FST's "cnt [7:0]" split at spaces).
std::string signal_reference(std::string_view reference,
                             std::span<const std::string_view> trailing);

// The same for a name given as one string whose parts are separated by spaces (FST).
std::string signal_reference(std::string_view declared);

} // namespace wavesift
