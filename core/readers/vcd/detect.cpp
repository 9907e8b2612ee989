#include "readers/vcd/detect.hpp"

#include <algorithm>

namespace wavesift::vcd {
namespace {

bool is_space(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_lower(uint8_t c) {
  return c >= 'a' && c <= 'z';
}
bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool is_word(uint8_t c) {
  return is_lower(c) || is_digit(c) || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

bool looks_like_vcd(std::span<const uint8_t> head, uint64_t) {
  if (std::find(head.begin(), head.end(), uint8_t{0}) != head.end()) return false;
  size_t at = 0;
  while (at < head.size() && is_space(head[at]))
    ++at;
  if (head.size() - at < 2) return false;
  if (head[at] == '#') return is_digit(head[at + 1]);
  if (head[at] != '$' || !is_lower(head[at + 1])) return false;
  // A whole keyword: lowercase letters up to the end or a character that cannot continue a
  // word ("$var", not "$Var" or "$var2").
  size_t end = at + 1;
  while (end < head.size() && is_lower(head[end]))
    ++end;
  return end == head.size() || !is_word(head[end]);
}

bool looks_like_gzip_vcd(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= 2 && head[0] == 0x1f && head[1] == 0x8b;
}

} // namespace wavesift::vcd
