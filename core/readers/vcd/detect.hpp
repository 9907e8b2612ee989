#pragma once
// Whether a file's first bytes are VCD, as plain text or gzip-compressed. Format detection
// (readers/detect.hpp) asks this with the first bytes of a file and its size.
#include <cstdint>
#include <span>

namespace wavesift::vcd {

// Text without NUL bytes that opens, after optional whitespace, with a keyword ("$date",
// "$scope") or a time ("#0").
bool looks_like_vcd(std::span<const uint8_t> head, uint64_t file_size);

// A gzip stream: compressed VCD is the only gzip file the package reads.
bool looks_like_gzip_vcd(std::span<const uint8_t> head, uint64_t file_size);

} // namespace wavesift::vcd
