#pragma once
// Whether a file's first bytes are one of an SHM database's files. Format detection
// (readers/detect.hpp) asks this with the first bytes of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::shm {

// The magic number that opens both the design (.dsn) and the transition (.trn) file.
bool looks_like_shm(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::shm
