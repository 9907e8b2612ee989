/*
 * Converts VCD timescale text and FST power-of-ten exponents into a multiplier and a unit
 * exponent, and names the unit exponents listed in kUnits.
 */
#include "trace/timescale.hpp"

#include <array>
#include <utility>

#include "util/text.hpp"

namespace wavesift {
namespace {

constexpr std::array<std::pair<std::string_view, int32_t>, 8> kUnits{{{"s", 0},
                                                                      {"ms", -3},
                                                                      {"us", -6},
                                                                      {"ns", -9},
                                                                      {"ps", -12},
                                                                      {"fs", -15},
                                                                      {"as", -18},
                                                                      {"zs", -21}}};

} // namespace

std::optional<Timescale> parse_timescale(std::string_view text) {
  text = text::trim(text);
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  // Allowing at most nine digits keeps the multiplier below 10^9, within uint32_t.
  if (digits == 0 || digits > 9) return std::nullopt;
  uint32_t multiplier = 0;
  for (size_t k = 0; k < digits; ++k)
    multiplier = multiplier * 10 + static_cast<uint32_t>(text[k] - '0');
  if (multiplier == 0) return std::nullopt;
  const std::string_view unit = text::trim(text.substr(digits));
  // Once trimmed, the unit must match a table entry exactly: "10 ps" gives {10, -12}.
  for (const auto &[name, exponent] : kUnits)
    if (unit == name) return Timescale{multiplier, exponent};
  return std::nullopt;
}

Timescale timescale_from_exponent(int exponent) {
  // The unit is the next multiple of three at or below the exponent, so 10^-10 is 100 ps.
  int unit = exponent >= 0 ? 0 : -((-exponent + 2) / 3) * 3;
  // Exponents below -21 clamp to zs, and the loop then leaves the multiplier at 1.
  if (unit < -21) unit = -21;
  uint32_t multiplier = 1;
  // Tracing -10: the unit is -12, and the loop runs for -12 and -11, giving 100. A positive
  // exponent starts from seconds and stops once the multiplier reaches 10^9.
  for (int k = unit; k < exponent && multiplier < 1000000000u; ++k)
    multiplier *= 10;
  return Timescale{multiplier, unit};
}

std::string_view unit_name(int32_t exponent) {
  for (const auto &[name, e] : kUnits)
    if (e == exponent) return name;
  return {};
}

} // namespace wavesift
