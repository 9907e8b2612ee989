#include "trace/naming.hpp"

#include <vector>

namespace wavesift {
namespace {

// "[...]" as a whole token or at the end of one: its start, or npos.
size_t trailing_bracket(std::string_view s) {
  if (s.empty() || s.back() != ']') return std::string_view::npos;
  return s.rfind('[');
}

bool is_range(std::string_view bracket) {
  return bracket.find(':') != std::string_view::npos;
}

} // namespace

std::string signal_reference(std::string_view reference,
                             std::span<const std::string_view> trailing) {
  std::string name(reference);
  const size_t open = trailing_bracket(reference);
  if (open != std::string_view::npos && open > 0 && is_range(reference.substr(open))) {
    // A Verilog escaped identifier ends only at white space, so its brackets are its own; a
    // VHDL extended identifier ends at its closing backslash (\cfg.mode\[1:0]).
    const bool escaped = reference.front() == '\\';
    if (!escaped || (open > 1 && reference[open - 1] == '\\')) name.resize(open);
  }
  for (const std::string_view token : trailing) {
    if (token.size() < 2 || token.front() != '[' || token.back() != ']') continue;
    if (!is_range(token)) name += token;
  }
  return name;
}

std::string signal_reference(std::string_view declared) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (begin <= declared.size()) {
    size_t end = declared.find(' ', begin);
    if (end == std::string_view::npos) end = declared.size();
    if (end > begin) parts.push_back(declared.substr(begin, end - begin));
    begin = end + 1;
  }
  if (parts.empty()) return std::string(declared);
  return signal_reference(parts.front(), std::span(parts).subspan(1));
}

} // namespace wavesift
