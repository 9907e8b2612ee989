#pragma once
// Whether a file is WLF. Format detection (readers/detect.hpp) asks this with the first bytes
// of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::wlf {

// WLF has no magic number: whole 8192-byte pages, and a header page whose used length (a
// big-endian 16-bit number at offset 2) fits in the page.
bool looks_like_wlf(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::wlf
