/*
 * Checks the value layer with tables of inputs and expected results. It covers turning binary
 * digit strings into integer or four-state values, the digit scan, converting each kind of value
 * to an unsigned 64-bit number, equality across kinds, and the byte codec. Each case reports its
 * input text or index on failure, so one bad case does not hide the others.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "signal/bitpack.hpp"
#include "signal/value.hpp"
#include "signal/value_codec.hpp"
#include "test_values.hpp"

using namespace wavesift;
using wavesift::test_support::logic;

TEST(ParseBinaryStr, Table) {
  struct Case {
    const char *text;
    SignalValue expected;
  };
  // An empty string or a bare b or B prefix gives the empty SignalValue. A stray 2 counts as 0, so
  // b1020 reads as 1000, which is 8. Once x, z or - appears the result is four-state, with -
  // turned into x. Leading zeros beyond 64 digits still leave 1.
  const Case cases[] = {
      {"", SignalValue()},
      {"b", SignalValue()},
      {"B", SignalValue()},
      {"1010", SignalValue::of_int(10)},
      {"B1010", SignalValue::of_int(10)},
      {"b1020", SignalValue::of_int(8)},
      {"bx1", logic("x1")},
      {"b1-z", logic("1xz")},
      {"b10xz", logic("10xz")},
      {"bZ", logic("z")},
      {"b0000000000000000000000000000000000000000000000000000000000000000001",
       SignalValue::of_int(1)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parse_binary_str(c.text), c.expected) << c.text;
  // Seventy ones keep only their low 64 bits, all of them ones, so the result is UINT64_MAX.
  EXPECT_EQ(parse_binary_str(std::string(70, '1')), SignalValue::of_int(UINT64_MAX));
  // Bits beyond the last 64 are dropped, never widened.
  EXPECT_EQ(parse_binary_str("1" + std::string(64, '0')), SignalValue::of_int(0));
}

// Every byte must be '0' or '1', in the eight-at-a-time part and in the rest alike.
TEST(AllBinaryDigits, Table) {
  const struct {
    std::string digits;
    bool expected;
  } cases[] = {
      {"", true},
      {"1", true},
      {"0110", true},
      {"01100110", true},
      {std::string(64, '1') + "0", true},
      {"2", false},
      {"01x", false},
      {"011001\x01", false},
      {"0110a110", false},
      {"011001101", true},
      {"0110011011p", false},
      {"0110 0110", false},
      {std::string(32, '0') + "z" + std::string(31, '1'), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(all_binary_digits(c.digits), c.expected) << c.digits;
}

TEST(ToU64, Table) {
  struct Case {
    SignalValue value;
    std::optional<uint64_t> expected;
  };
  // Reals are cut toward zero and clamped: 3.9 gives 3, negatives and NaN give 0, and 2^64 and
  // above give UINT64_MAX. Text must be plain decimal with at most a leading plus; a bare sign, a
  // space, a minus or anything past UINT64_MAX gives nullopt. Four-state values holding x or z
  // give nullopt, an empty one gives 0, and a wide value gives its first word.
  const Case cases[] = {
      {SignalValue::of_int(7), 7},
      {logic("101"), 5},
      {logic("x1"), std::nullopt},
      {logic("1z"), std::nullopt},
      {logic(""), 0},
      {SignalValue::of_real(3.9), 3},
      {SignalValue::of_real(-1.5), 0},
      {SignalValue::of_real(NAN), 0},
      {SignalValue::of_real(1e30), UINT64_MAX},
      {SignalValue::of_real(18446744073709551616.0), UINT64_MAX},
      {SignalValue::of_text("+12"), 12},
      {SignalValue::of_text("18446744073709551615"), UINT64_MAX},
      {SignalValue::of_text("18446744073709551616"), std::nullopt},
      {SignalValue::of_text("-1"), std::nullopt},
      {SignalValue::of_text(" 1"), std::nullopt},
      {SignalValue::of_text("+"), std::nullopt},
      {SignalValue::of_text(""), std::nullopt},
      {SignalValue::of_wide({5, 7}), 5},
      {SignalValue::of_wide({}), std::nullopt},
      {SignalValue(), std::nullopt},
  };
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(to_u64(cases[k].value), cases[k].expected) << "case " << k;
  // Only the lowest 64 bits of a long all-binary vector count.
  EXPECT_EQ(to_u64(logic("1" + std::string(64, '0') + "1")), 1u);
}

TEST(ValueEquality, VariantsAndReals) {
  // Reals compare as IEEE numbers, so NaN is unequal to itself and the two zeros are equal.
  // Differing kinds, word counts or four-state widths are unequal even when the numbers agree.
  EXPECT_NE(SignalValue::of_real(NAN), SignalValue::of_real(NAN));
  EXPECT_EQ(SignalValue::of_real(0.0), SignalValue::of_real(-0.0));
  EXPECT_NE(SignalValue::of_int(0), logic("0"));
  EXPECT_NE(SignalValue::of_wide({5}), SignalValue::of_int(5));
  EXPECT_NE(SignalValue::of_wide({5}), SignalValue::of_wide({5, 0}));
  EXPECT_EQ(SignalValue(), SignalValue());
  EXPECT_EQ(SignalValue::of_text("a"), SignalValue::of_text("a"));
  EXPECT_NE(logic("10"), logic("100"));
}

// The store's byte form: every value comes back from it as it went in, with its size told by
// its first bytes, and a four-state value encodes alike from its bytes (one per bit) and from
// the packed form decoding gives, since the store merges runs by comparing bytes.
TEST(ValueCodec, RoundTripsAndIsCanonical) {
  // Integers sit on both sides of kSmallIntLimit and past 32 bits, and the four-state values have
  // 1, 4, 5, 9 and 66 bits.
  const SignalValue cases[] = {
      SignalValue(),
      SignalValue::of_int(0),
      SignalValue::of_int(codec::kSmallIntLimit - 1),
      SignalValue::of_int(codec::kSmallIntLimit),
      SignalValue::of_int(uint64_t{1} << 35),
      SignalValue::of_int(UINT64_MAX),
      SignalValue::of_wide({UINT64_MAX, 3}),
      SignalValue::of_real(-0.0),
      SignalValue::of_text("ab"),
      logic("x"),
      logic("z1x0"),
      logic("1x0z1"),
      logic("xxxxzzzz1"),
      logic(std::string(63, 'z') + "10x"),
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    std::vector<uint8_t> bytes;
    codec::encode_value(bytes, view_of(cases[k]));
    // encoded_size must learn the whole length from the leading bytes alone.
    EXPECT_EQ(codec::encoded_size(bytes.data()), bytes.size()) << "case " << k;
    const uint8_t *p = bytes.data();
    const ValueView decoded = codec::decode_value(p);
    // decode_value advances the pointer past what it read, which must be exactly the encoded
    // bytes.
    EXPECT_EQ(p, bytes.data() + bytes.size()) << "case " << k;
    EXPECT_EQ(to_value(decoded), cases[k]) << "case " << k;
    std::vector<uint8_t> again;
    codec::encode_value(again, decoded);
    EXPECT_EQ(again, bytes) << "case " << k;
  }
}
