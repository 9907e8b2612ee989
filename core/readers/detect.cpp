#include "readers/detect.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "readers/fsdb/detect.hpp"
#include "readers/fst/detect.hpp"
#include "readers/shm/detect.hpp"
#include "readers/vcd/detect.hpp"
#include "readers/vpd/detect.hpp"
#include "readers/wlf/detect.hpp"
#include "util/read_file.hpp"
#include "util/text.hpp"

namespace wavesift {
namespace {

using ContentTest = bool (*)(std::span<const uint8_t> head, uint64_t file_size);

// Asked in this order; the first that recognises the content decides. Text is asked after the
// magic numbers, and WLF, which has none, last.
constexpr struct {
  TraceFormat format;
  ContentTest test;
} kByContent[] = {
    {TraceFormat::VcdGz, vcd::looks_like_gzip_vcd}, {TraceFormat::Fst, fst::looks_like_fst},
    {TraceFormat::Fsdb, fsdb::looks_like_fsdb},     {TraceFormat::Vpd, vpd::looks_like_vpd},
    {TraceFormat::Shm, shm::looks_like_shm},        {TraceFormat::Vcd, vcd::looks_like_vcd},
    {TraceFormat::Wlf, wlf::looks_like_wlf},
};

constexpr struct {
  std::string_view suffix;
  TraceFormat format;
} kBySuffix[] = {
    {".vcd", TraceFormat::Vcd}, {".fst", TraceFormat::Fst}, {".fsdb", TraceFormat::Fsdb},
    {".vpd", TraceFormat::Vpd}, {".wlf", TraceFormat::Wlf}, {".dsn", TraceFormat::Shm},
    {".trn", TraceFormat::Shm}, {".shm", TraceFormat::Shm},
};

std::optional<TraceFormat> format_of_content(std::span<const uint8_t> head, uint64_t size) {
  for (const auto &[format, test] : kByContent)
    if (test(head, size)) return format;
  return std::nullopt;
}

// The last dot and what follows it in the file name, unless the name's only dots lead it (a
// hidden file such as ".vcd" has no suffix).
std::string_view suffix_of(std::string_view path) {
  const size_t name_at = path.rfind('/') + 1; // 0 when there is no slash
  const std::string_view name = path.substr(name_at);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_not_of('.') >= dot) return {};
  return name.substr(dot);
}

std::optional<TraceFormat> format_of_name(std::string_view path, uint64_t size) {
  const std::string name = text::ascii_lower(path);
  if (name.ends_with(".vcd.gz")) return TraceFormat::VcdGz;
  const std::string_view suffix = suffix_of(name);
  for (const auto &[known, format] : kBySuffix) {
    if (suffix != known) continue;
    if (format != TraceFormat::Vcd && size == 0) return std::nullopt;
    return format;
  }
  return std::nullopt;
}

bool is_directory(const std::string &path) {
  struct stat st {};
  // A NUL byte would cut the path short here; opening refuses such a path.
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// The file's first kDetectHeadSize bytes (fewer at its end) and its size, or the errno.
DetectedFormat read_and_detect(int fd, const std::string &path) {
  std::vector<uint8_t> head(kDetectHeadSize);
  size_t used = 0;
  while (used < head.size()) {
    const ssize_t n = ::read(fd, head.data() + used, head.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, errno};
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  head.resize(used);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {std::nullopt, errno};
  return {detect_format(head, static_cast<uint64_t>(st.st_size), path)};
}

} // namespace

std::string_view format_name(TraceFormat format) {
  switch (format) {
  case TraceFormat::Vcd:
    return "vcd";
  case TraceFormat::VcdGz:
    return "vcd.gz";
  case TraceFormat::Fst:
    return "fst";
  case TraceFormat::Fsdb:
    return "fsdb";
  case TraceFormat::Vpd:
    return "vpd";
  case TraceFormat::Wlf:
    return "wlf";
  case TraceFormat::Shm:
    return "shm";
  }
  return {};
}

std::optional<TraceFormat> detect_format(std::span<const uint8_t> head, uint64_t file_size,
                                         std::string_view path) {
  if (const auto format = format_of_content(head, file_size)) return format;
  return format_of_name(path, file_size);
}

DetectedFormat detect_file_format(const std::string &path) {
  if (is_directory(path)) return {TraceFormat::Shm};
  const int fd = open_for_reading(path);
  if (fd < 0) return {std::nullopt, errno};
  const DetectedFormat detected = read_and_detect(fd, path);
  ::close(fd);
  return detected;
}

} // namespace wavesift
