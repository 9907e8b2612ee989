#pragma once
// VCD input read by position, for reading it in chunks: from memory or from a regular file.
// Chunks are cut at line starts, and the head of the input is read line by line.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace wavesift::vcd {

// The input, read by position.
class Source {
public:
  Source(uint64_t size, bool check_utf8) : size(size), check_utf8(check_utf8) {}
  virtual ~Source() = default;
  // Bytes [offset, offset + n) of the input, fewer at its end, as a view into the input or
  // into `buffer`; false when reading failed.
  virtual bool bytes(uint64_t offset, size_t n, std::string &buffer,
                     std::string_view &out) const = 0;

  const uint64_t size;   // when reading began; the input ends where reading finds its end
  const bool check_utf8; // lines that are not valid UTF-8 are skipped
};

// Text in memory (taken to be UTF-8).
class TextSource final : public Source {
public:
  explicit TextSource(std::string_view text) : Source(text.size(), false), text_(text) {}
  bool bytes(uint64_t offset, size_t n, std::string &buffer, std::string_view &out) const override;

private:
  std::string_view text_;
};

// An open regular file, whose lines that are not UTF-8 are skipped.
class FileSource final : public Source {
public:
  FileSource(int fd, uint64_t size) : Source(size, true), fd_(fd) {}
  bool bytes(uint64_t offset, size_t n, std::string &buffer, std::string_view &out) const override;

private:
  int fd_;
};

// Where a chunk's lines lie in the input.
struct Chunk {
  uint64_t begin = 0, end = 0;
  bool read_failed = false;
};

// The text of the lines that start in [b, e): all the whole lines from b on when `first` (b is
// a line start then). The last of them may reach past e. Views the input or `buffer`.
bool chunk_text(const Source &src, uint64_t b, uint64_t e, bool first, std::string &buffer,
                std::string_view &text, Chunk &chunk);

// Calls f(line, ascii) for every line of text, which holds whole lines (the last one may lack
// its '\n'), with an empty line for one that is not UTF-8 when check_utf8, until f returns
// false.
template <class F> void for_each_line(std::string_view text, bool check_utf8, F &&f) {
  const bool all_ascii = text::is_ascii(text);
  while (!text.empty()) {
    const void *nl = std::memchr(text.data(), '\n', text.size());
    const size_t len =
        nl ? static_cast<size_t>(static_cast<const char *>(nl) - text.data()) : text.size();
    const std::string_view line = text.substr(0, len);
    text.remove_prefix(nl ? len + 1 : len);
    const bool ascii = all_ascii || text::is_ascii(line);
    const bool skipped = !ascii && check_utf8 && !text::valid_utf8(line);
    if (!f(skipped ? std::string_view() : line, ascii || skipped)) return;
  }
}

// Feeds the lines before the first one that begins with '#' to the live reader (one that is not
// UTF-8 as an empty line, when check_utf8). Returns where that line begins (where the input
// ends when none does); nothing after a read error.
template <class Live> std::optional<uint64_t> read_head(const Source &src, Live &live) {
  std::string buffer;
  uint64_t offset = 0;
  size_t block = size_t{1} << 18;
  for (;;) {
    std::string_view view;
    if (!src.bytes(offset, block, buffer, view)) return std::nullopt;
    const bool at_end = view.size() < block;
    size_t whole = view.size(); // bytes of whole lines
    if (!at_end) {
      const void *last = ::memrchr(view.data(), '\n', view.size());
      if (!last) {
        block *= 2; // a line longer than the block
        continue;
      }
      whole = static_cast<size_t>(static_cast<const char *>(last) - view.data()) + 1;
    }
    for (size_t p = 0; p < whole;) {
      const void *nl = std::memchr(view.data() + p, '\n', whole - p);
      const size_t len =
          nl ? static_cast<size_t>(static_cast<const char *>(nl) - view.data()) - p : whole - p;
      const std::string_view line = view.substr(p, len);
      if (!line.empty() && line.front() == '#') return offset + p;
      live.line(!src.check_utf8 || text::valid_utf8(line) ? line : std::string_view());
      p += len + 1;
    }
    offset += whole;
    if (at_end) return offset;
  }
}

} // namespace wavesift::vcd
