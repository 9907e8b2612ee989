#pragma once
// Which rules a text-based reader follows.
#include <cstdint>

namespace wavesift {

enum class Reading : uint8_t {
  // The engine's fixed rules: names cut at '[', 64-bit values, strings and initial values
  // dropped, as the PyTrace loaders document.
  Exact,
  // Every signal, every bit and every value the file holds, one naming rule for all formats,
  // and the file's time unit.
  Faithful,
};

} // namespace wavesift
