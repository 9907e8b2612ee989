/*
 * Scans byte ranges for NUL-ended strings and tests each one against a format's name rule.
 * next_run keeps all scan state in the caller's position, so runs_of and for_each_identifier
 * simply call it until it returns nothing. is_identifier then checks, in order, the length and
 * first character, the allowed bytes, the dotted segments and the excluded words.
 */
#include "readers/names/harvest.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace wavesift::names {
namespace {

bool starts_like_name(char c) {
  return is_ascii_letter(c) || c == '_';
}

bool segments_start_like_names(std::string_view s) {
  // Starts true, so a leading '.' counts as an empty segment and an empty string fails.
  bool segment_start = true;
  for (const char c : s) {
    if (c == '.') {
      if (segment_start) return false; // empty segment
      segment_start = true;
      continue;
    }
    if (segment_start && !starts_like_name(c)) return false;
    segment_start = false;
  }
  return !segment_start; // a trailing '.' leaves an empty last segment
}

bool has_word(std::string_view s, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

} // namespace

size_t printable_end(std::span<const uint8_t> bytes, size_t from) {
  while (from < bytes.size() && is_printable(bytes[from]))
    ++from;
  return from;
}

std::optional<std::string_view> next_run(std::span<const uint8_t> bytes, size_t &pos,
                                         const RunRule &rule) {
  const size_t n = bytes.size();
  while (pos < n) {
    const uint8_t first = bytes[pos];
    // A byte below first_min or above 0x7E cannot open a run. With the default first_min of 0x21,
    // spaces and NULs are stepped over one at a time.
    if (first < rule.first_min || first > 0x7E) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    size_t end = start + 1;
    if (rule.body == RunRule::Body::Printable) {
      end = printable_end(bytes, end);
    } else {
      while (end < n && bytes[end] != 0x00)
        ++end;
    }
    // Under Stop, a run that reaches the range end is dropped, and pos is set to n after the loop.
    if (end == n && rule.at_range_end == RunRule::AtRangeEnd::Stop) break;
    // For example, bytes "ab\0c" give start 0 and end 2, so pos becomes 3 and the run returned is
    // "ab".
    pos = std::min(end + 1, n); // past the byte that ended the run, whatever it was
    // A printable body that ends at a byte other than NUL is discarded, and scanning resumes just
    // after that byte.
    if (end < n && bytes[end] != 0x00) continue;
    const std::string_view run(reinterpret_cast<const char *>(bytes.data()) + start, end - start);
    if (rule.utf8_only && !text::valid_utf8(run)) continue;
    return run;
  }
  pos = n;
  return std::nullopt;
}

std::vector<std::string> runs_of(std::span<const uint8_t> bytes, const RunRule &rule) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (const auto run = next_run(bytes, pos, rule))
    out.emplace_back(*run);
  return out;
}

bool is_identifier(std::string_view s, const IdentifierRule &rule) {
  // The empty check guards front() when min_length is 0.
  if (s.size() < rule.min_length || s.empty() || !starts_like_name(s.front())) return false;
  if (!std::all_of(s.begin(), s.end(), [&](char c) { return rule.allowed.contains(c); }))
    return false;
  if (rule.segments_start_like_names && !segments_start_like_names(s)) return false;
  return !has_word(s, rule.excluded_words);
}

std::vector<std::string> extract_identifiers(std::span<const uint8_t> bytes,
                                             const IdentifierRule &names, const RunRule &runs) {
  std::vector<std::string> out;
  for_each_identifier(bytes, names, runs, [&](std::string_view name) { out.emplace_back(name); });
  return out;
}

} // namespace wavesift::names
