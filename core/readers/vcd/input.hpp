#pragma once
// How VCD text reaches a line builder: from a file through large reads, or from memory.
// Both readings of VCD (exact and faithful) share it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "util/read_file.hpp"
#include "util/result.hpp"
#include "util/text.hpp"

namespace wavesift::vcd {

// Feeds every '\n'-separated line of a stream of chunks to sink(line, spans_chunks); the last
// line may lack '\n'.
template <class Sink> class LineSplitter {
public:
  explicit LineSplitter(Sink sink) : sink_(sink) {}

  void feed(std::string_view chunk) {
    while (!chunk.empty()) {
      const void *nl = std::memchr(chunk.data(), '\n', chunk.size());
      if (!nl) {
        carry_.append(chunk);
        return;
      }
      const size_t len = static_cast<const char *>(nl) - chunk.data();
      if (carry_.empty()) {
        sink_(chunk.substr(0, len), false);
      } else {
        carry_.append(chunk.substr(0, len));
        sink_(std::string_view(carry_), true);
        carry_.clear();
      }
      chunk.remove_prefix(len + 1);
    }
  }

  void finish() {
    if (!carry_.empty()) sink_(std::string_view(carry_), true);
    carry_.clear();
  }

private:
  Sink sink_;
  std::string carry_;
};

// The open file, or the message for a path that cannot be opened (or is a directory).
inline Result<int> open_vcd(const std::string &path) {
  const int fd = open_for_reading(path);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Error{"Failed to open " + path + ": " + std::strerror(EISDIR)};
  }
  if (fd < 0) return Error{"Failed to open " + path + ": " + std::strerror(errno)};
  return fd;
}

// Closes a file when it goes out of scope.
struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

// Every line of an open file to builder.line(); lines that are not valid UTF-8 are read as empty
// lines, which every reading skips (the builder still counts them). Reading stops early when the
// builder refuses the input.
template <class Builder> Result<TraceData> read_fd_lines(int fd) {
  Builder builder;
  // A chunk that is all ASCII needs no UTF-8 check per line.
  bool ascii_chunk = false;
  auto checked_line = [&builder, &ascii_chunk](std::string_view line, bool spans_chunks) {
    const bool valid = (ascii_chunk && !spans_chunks) || text::valid_utf8(line);
    builder.line(valid ? line : std::string_view());
  };
  LineSplitter<decltype(checked_line)> lines(checked_line);
  std::vector<char> buffer(1 << 18);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the input; what was read so far is kept.
    if (n <= 0 || builder.failed()) break;
    const std::string_view chunk(buffer.data(), static_cast<size_t>(n));
    ascii_chunk = text::is_ascii(chunk);
    lines.feed(chunk);
  }
  lines.finish();
  return builder.finish();
}

template <class Builder> Result<TraceData> parse_lines(std::string_view text) {
  Builder builder;
  auto line = [&builder](std::string_view l, bool) { builder.line(l); };
  LineSplitter<decltype(line)> lines(line);
  lines.feed(text);
  lines.finish();
  return builder.finish();
}

} // namespace wavesift::vcd
