#pragma once
// Whether a file's first bytes are FST. Format detection (readers/detect.hpp) asks this with
// the first bytes of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::fst {

// The header block that opens an FST file (type 0 and the header's fixed section length), or
// the block that wraps a whole FST file in gzip.
bool looks_like_fst(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::fst
