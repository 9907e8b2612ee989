#pragma once
// Signal names harvested from the bytes of closed formats: strings found by scanning, and the
// test a string must pass to count as a name. The formats differ only in the parameters of the
// two rules below; each format's values are in readers/names/rules.hpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wavesift::names {

constexpr bool is_printable(uint8_t b) {
  return b >= 0x20 && b <= 0x7E;
}
constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first position at or after `from` whose byte is not printable, or bytes.size().
size_t printable_end(std::span<const uint8_t> bytes, size_t from);

// Bytes that may open a run: 0x21 leaves out a leading space, 0x20 admits it.
inline constexpr uint8_t kRunStartVisible = 0x21;
inline constexpr uint8_t kRunStartSpace = 0x20;

// How a string is told apart from the bytes around it. A run opens at a byte in
// [first_min, 0x7E]; bytes that cannot open one are passed over one at a time.
struct RunRule {
  enum class Body {
    Printable, // 0x20..0x7E, ended by a NUL; a run ended by any other byte is dropped and
               // scanning resumes after that byte
    AnyButNul, // every byte up to the next NUL
  };
  enum class AtRangeEnd {
    Stop, // a run cut off by the end of the range is dropped, and the scan is over
    Keep, // the end of the range ends a run as a NUL would
  };
  uint8_t first_min = kRunStartVisible;
  Body body = Body::Printable;
  AtRangeEnd at_range_end = AtRangeEnd::Stop;
  bool utf8_only = false; // a run that is not valid UTF-8 is dropped
};

// The next run at or after `pos` that `rule` keeps. On return `pos` is just past the byte that
// ended that run, or bytes.size(). The view points into `bytes`.
std::optional<std::string_view> next_run(std::span<const uint8_t> bytes, size_t &pos,
                                         const RunRule &rule);

// Every run of `bytes` that `rule` keeps, in order.
std::vector<std::string> runs_of(std::span<const uint8_t> bytes, const RunRule &rule);

// A set of byte values, fixed at compile time.
class ByteSet {
public:
  // ASCII letters, decimal digits and the characters of `extra`.
  static constexpr ByteSet letters_digits_and(std::string_view extra) {
    ByteSet s;
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      s.in_[b] = is_ascii_letter(c) || is_ascii_digit(c);
    }
    for (const char c : extra)
      s.in_[static_cast<uint8_t>(c)] = true;
    return s;
  }
  // Every byte value but the characters of `excluded`.
  static constexpr ByteSet all_but(std::string_view excluded) {
    ByteSet s;
    s.in_.fill(true);
    for (const char c : excluded)
      s.in_[static_cast<uint8_t>(c)] = false;
    return s;
  }
  constexpr bool contains(char c) const { return in_[static_cast<uint8_t>(c)]; }

private:
  std::array<bool, 256> in_{};
};

// What a string must look like to count as a signal name. Under every rule a name starts with
// an ASCII letter or '_'.
struct IdentifierRule {
  size_t min_length = 1;
  ByteSet allowed; // the characters a name may hold
  // Split at every '.', each part is non-empty and starts with an ASCII letter or '_'.
  bool segments_start_like_names = false;
  // Words that mark file and tool names rather than signals, wherever they occur in a string.
  std::span<const std::string_view> excluded_words = {};
};

bool is_identifier(std::string_view s, const IdentifierRule &rule);

// Calls fn(name) for every run of `bytes` under `runs` that passes `names`, in order of
// appearance, repeats included. The view points into `bytes`.
template <class Fn>
void for_each_identifier(std::span<const uint8_t> bytes, const IdentifierRule &names,
                         const RunRule &runs, Fn &&fn) {
  size_t pos = 0;
  while (const auto run = next_run(bytes, pos, runs))
    if (is_identifier(*run, names)) fn(*run);
}

// The same names, as a list.
std::vector<std::string> extract_identifiers(std::span<const uint8_t> bytes,
                                             const IdentifierRule &names, const RunRule &runs);

} // namespace wavesift::names
