#pragma once
// Whether a file's first bytes are VPD. Format detection (readers/detect.hpp) asks this with
// the first bytes of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::vpd {

// The magic number 0x12345678, little-endian, at the start.
bool looks_like_vpd(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::vpd
