/*
 * Implements the shared text rules. White space is ASCII's or a non-ASCII White_Space code point,
 * recognised at either end of a string from its lead byte before any decoding; split_ws and trim
 * build on those lengths. The UTF-8 and ASCII checks skip eight bytes at a time. parse_real checks
 * a strict grammar first, then lets from_chars, or strtod on overflow, compute the value.
 */
#include "util/text.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace wavesift::text {
namespace {

// Space plus tab, line feed, vertical tab, form feed and carriage return.
bool ascii_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Code point is one of the non-ASCII White_Space characters.
bool unicode_space(uint32_t cp) {
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Masks the payload bits without checking the continuation bytes; callers only compare the result
// with unicode_space. For example, C2 A0 gives (0x02 << 6) | 0x20 = 0xA0.
uint32_t decode_at(std::string_view s, size_t pos, size_t len) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data()) + pos;
  if (len == 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

// Only a is folded to lower case, so lower must already be all lower case.
bool eq_nocase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

} // namespace

// s must not be empty. Three-byte white space begins with E1 (U+1680), E2 (U+2000 to U+205F) or E3
// (U+3000), so any other lead byte is not space.
size_t leading_space_len(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return ascii_space(c) ? 1 : 0;
  // White space beyond ASCII is two (U+0085, U+00A0) or three bytes long.
  if (c == 0xC2 && s.size() >= 2) return unicode_space(decode_at(s, 0, 2)) ? 2 : 0;
  if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && s.size() >= 3)
    return unicode_space(decode_at(s, 0, 3)) ? 3 : 0;
  return 0;
}

// s must not be empty. An ASCII last byte decides alone; otherwise the character is looked for two
// bytes back, then three. For example, "x\xC2\xA0" gives 2.
size_t trailing_space_len(std::string_view s) {
  const size_t n = s.size();
  const auto c = static_cast<unsigned char>(s[n - 1]);
  if (c < 0x80) return ascii_space(c) ? 1 : 0;
  if (n >= 2 && static_cast<unsigned char>(s[n - 2]) == 0xC2)
    return unicode_space(decode_at(s, n - 2, 2)) ? 2 : 0;
  if (n >= 3) {
    const auto lead = static_cast<unsigned char>(s[n - 3]);
    if (lead == 0xE1 || lead == 0xE2 || lead == 0xE3)
      return unicode_space(decode_at(s, n - 3, 3)) ? 3 : 0;
  }
  return 0;
}

void split_ws(std::string_view s, std::vector<std::string_view> &out, size_t max_tokens) {
  out.clear();
  // Nearly every byte is ASCII, whose white space is one byte: only the others need decoding.
  const auto space_at = [&](size_t i) -> size_t {
    // ascii_space's bool converts to a length of 0 or 1.
    const auto c = static_cast<unsigned char>(s[i]);
    return c < 0x80 ? ascii_space(c) : leading_space_len(s.substr(i));
  };
  size_t i = 0;
  // Text past max_tokens is dropped, not appended to the last token: "a b c" with max_tokens 2
  // gives "a" and "b".
  while (i < s.size() && out.size() < max_tokens) {
    for (size_t n; i < s.size() && (n = space_at(i)) != 0;)
      i += n;
    if (i >= s.size()) break;
    const size_t begin = i;
    while (i < s.size() && space_at(i) == 0)
      ++i;
    out.push_back(s.substr(begin, i - begin));
  }
}

// ORs every byte together; any high bit left means some byte is non-ASCII.
bool is_ascii(std::string_view s) {
  const char *p = s.data(), *end = p + s.size();
  uint64_t any = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    __builtin_memcpy(&w, p, 8);
    any |= w;
  }
  for (; p < end; ++p)
    any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

bool valid_utf8(std::string_view s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const auto *end = p + s.size();
  while (p < end) {
    // ASCII runs are the common case: check eight bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      __builtin_memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t len;
    uint32_t cp, min;
    // Lead bytes C0, C1 and F5 to FF are refused outright. Overlong forms are caught against min
    // after decoding: E0 80 80 decodes to 0, below 0x800, and fails.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07, min = 0x10000;
    else
      return false;
    // A sequence cut off by the end of s fails.
    if (static_cast<size_t>(end - p) < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += len;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<double> parse_real(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // The sign is stripped first, so "-inf" and "-nan" both take it back below.
  if (eq_nocase(body, "inf") || eq_nocase(body, "infinity") || eq_nocase(body, "nan")) {
    const double v = eq_nocase(body, "nan") ? __builtin_nan("") : __builtin_inf();
    return s.front() == '-' ? -v : v;
  }
  // Grammar: (digits | digits '.' digits? | '.' digits) ([eE] sign? digits)?
  std::string_view mantissa = body, exponent;
  if (const size_t e = body.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = body.substr(0, e);
    exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
      exponent.remove_prefix(1);
    // The exponent needs digits after its optional sign: "1e" and "1e+" fail.
    if (exponent.empty() || !all_digits(exponent)) return std::nullopt;
  }
  const size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
  // "5." and ".5" pass; "." alone fails because both parts are empty.
  if (!all_digits(whole) || !all_digits(frac) || (whole.empty() && frac.empty()))
    return std::nullopt;

  // from_chars accepts a leading '-' but not '+', so only '+' is stripped.
  const std::string_view number = s.front() == '+' ? s.substr(1) : s;
  double v = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
  // from_chars leaves v unchanged when out of range, so strtod, which needs a NUL-terminated copy,
  // supplies the rounded value.
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, correctly signed, as strtod reports them.
    const std::string copy(number);
    errno = 0;
    v = std::strtod(copy.c_str(), nullptr);
  }
  return v;
}

} // namespace wavesift::text
