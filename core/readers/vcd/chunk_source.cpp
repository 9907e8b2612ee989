#include "readers/vcd/chunk_source.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace wavesift::vcd {
namespace {

constexpr size_t kLineSlack = 4096;

} // namespace

bool TextSource::bytes(uint64_t offset, size_t n, std::string &, std::string_view &out) const {
  out = offset < text_.size() ? text_.substr(offset, n) : std::string_view();
  return true;
}

bool FileSource::bytes(uint64_t offset, size_t n, std::string &buffer,
                       std::string_view &out) const {
  if (buffer.size() < n) buffer.resize(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, buffer.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out = std::string_view(buffer.data(), got);
  return true;
}

bool chunk_text(const Source &src, uint64_t b, uint64_t e, bool first, std::string &buffer,
                std::string_view &text, Chunk &chunk) {
  const uint64_t from = first ? b : b - 1;
  // The chunk's bytes and a little more, where its last line most likely ends.
  const size_t own = static_cast<size_t>(e - from);
  size_t want = own + kLineSlack;
  std::string_view view;
  if (!src.bytes(from, want, buffer, view)) return false;
  size_t start = 0;
  if (!first) {
    // A line starts after every '\n': after one in [b - 1, e - 1).
    const void *nl = std::memchr(view.data(), '\n', std::min(view.size(), own - 1));
    if (!nl) {
      chunk.begin = chunk.end = e;
      text = std::string_view();
      return true;
    }
    start = static_cast<size_t>(static_cast<const char *>(nl) - view.data()) + 1;
  }
  // The chunk ends at the first line start at e or later: after a '\n' at e - 1 or later.
  size_t searched = own - 1, end;
  for (;;) {
    if (view.size() > searched) {
      if (const void *nl = std::memchr(view.data() + searched, '\n', view.size() - searched)) {
        end = static_cast<size_t>(static_cast<const char *>(nl) - view.data()) + 1;
        break;
      }
    }
    if (view.size() < want) {
      end = view.size(); // the input ends
      break;
    }
    searched = view.size();
    want *= 2;
    if (!src.bytes(from, want, buffer, view)) return false;
  }
  text = view.substr(start, end - start);
  chunk.begin = from + start;
  chunk.end = from + end;
  return true;
}

} // namespace wavesift::vcd
