#pragma once
// Whether a file's first bytes are FSDB. Format detection (readers/detect.hpp) asks this with
// the first bytes of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::fsdb {

// The older or the newer layout's magic number at offset 4.
bool looks_like_fsdb(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::fsdb
