#pragma once
// Digit text as simulators write it (VCD vectors and scalars, FST bit strings) to an exact
// value at the signal's declared width: the faithful reading, which keeps every bit.
//
//   DigitDecoder d;
//   ValueView v = d.decode("bz", 8); // Logic zzzzzzzz: IEEE 1364 left-extension
#include <cstdint>
#include <string_view>
#include <vector>

#include "signal/value.hpp"

namespace wavesift {

// One digit to a four-state bit. VHDL's nine states fold as its to_X01Z does: L is 0, H is 1,
// U, W and - are unknown; every character that is no digit is unknown too.
constexpr LogicBit four_state_digit(char c) {
  switch (c) {
  case '0':
  case 'l':
  case 'L':
    return LogicBit::Zero;
  case '1':
  case 'h':
  case 'H':
    return LogicBit::One;
  case 'z':
  case 'Z':
    return LogicBit::Z;
  default:
    return LogicBit::X;
  }
}

class DigitDecoder {
public:
  // Digits most significant first. Width 0 takes the digits' own count. Fewer digits than the
  // width are extended on the left with the first digit when it is X or Z, else with 0; more
  // digits keep the last `width`. Two-state results are Int up to 64 bits, Wide above; any X
  // or Z bit gives Logic. The view points into this decoder until its next decode.
  ValueView decode(std::string_view digits, uint32_t width);

private:
  std::vector<uint8_t> scratch_;
};

} // namespace wavesift
