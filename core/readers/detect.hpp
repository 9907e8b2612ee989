#pragma once
// Which reader a trace file needs. The content decides first, because names lie (a `.dump`
// that is VCD, an FST renamed `.vcd`); the name's suffix decides only when the content has no
// mark, as for an empty VCD or a closed format whose header carries no magic number. Each
// reader says whether content is its own (readers/<format>/detect.hpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wavesift {

enum class TraceFormat : uint8_t { Vcd, VcdGz, Fst, Fsdb, Vpd, Wlf, Shm };

// The format's name: "vcd", "vcd.gz" (gzip-compressed VCD), "fst", "fsdb", "vpd", "wlf", "shm".
std::string_view format_name(TraceFormat format);

// How much of a file's start detection looks at.
inline constexpr size_t kDetectHeadSize = 4096;

// The format of a file from its first bytes (kDetectHeadSize, or the whole of a shorter
// file), its size and its path; none when nothing fits. An empty file is VCD only by name: no
// binary reader has anything to read in it.
std::optional<TraceFormat> detect_format(std::span<const uint8_t> head, uint64_t file_size,
                                         std::string_view path);

struct DetectedFormat {
  std::optional<TraceFormat> format; // none when nothing fits
  int os_error = 0;                  // the errno of a failed open or read; 0 when it was read
};

// The same for the file at `path`, which it opens and reads; a directory is an SHM database.
DetectedFormat detect_file_format(const std::string &path);

} // namespace wavesift
