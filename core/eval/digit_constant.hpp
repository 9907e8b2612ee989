#pragma once
// A constant written as digits, kept at its exact width, for the exact expression nodes.
//
//   value_from_digits("101")   -> Int 5
//   value_from_digits("1x0z")  -> Logic 1, X, 0, Z
//   value_from_digits(70 ones) -> Wide {2^64 - 1, 63}
#include <optional>
#include <string_view>

#include "signal/value.hpp"

namespace wavesift {

// Digits 0, 1, x, z (X, Z too), most significant first: Int for up to 64 binary digits, Wide
// (64 digits a word) for more, Logic of every digit when any is x or z. Nothing for an empty
// string or another character.
std::optional<SignalValue> value_from_digits(std::string_view digits);

} // namespace wavesift
