// The exact, four-state expression nodes and digit constants, case by case.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "eval/digit_constant.hpp"
#include "eval/expr.hpp"
#include "eval/find.hpp"
#include "test_values.hpp"
#include "trace/records.hpp"

using namespace wavesift;
using wavesift::test_support::logic;

namespace {

// The largest 64-bit value, used as all ones in an Int or in one Wide word.
const uint64_t kMax = UINT64_MAX;

Expr c(SignalValue v) {
  return make_const(std::move(v));
}
Expr c_int(uint64_t x) {
  return c(SignalValue::of_int(x));
}
Expr c_real(double x) {
  return c(SignalValue::of_real(x));
}
Expr c_text(const char *s) {
  return c(SignalValue::of_text(s));
}
Expr c_wide(Words w) {
  return c(SignalValue::of_wide(std::move(w)));
}
Expr c_logic(const std::string &digits) {
  return c(logic(digits));
}
// expect_cases evaluates on an empty trace, so signal 99 has no stored value and its tests expect
// no value from it.
Expr absent() {
  return make_signal(99);
}
Expr bin(ExprKind k, Expr a, Expr b) {
  return make_binary(k, std::move(a), std::move(b));
}

// A default SignalValue is no value, the expected unknown result.
const SignalValue kOne = SignalValue::of_int(1), kZero = SignalValue::of_int(0), kUnknown;

struct Case {
  const char *what;
  Expr expr;
  SignalValue expected;
};

// Each expression is evaluated at index 0; the what label is printed when a case fails.
void expect_cases(const std::vector<Case> &cases) {
  const auto t = share(TraceData{});
  for (const Case &k : cases)
    EXPECT_EQ(eval(*t, k.expr, 0), k.expected) << k.what;
}

} // namespace

// NaN counts as true and -0.0 and empty text as false. One known 0 decides AND and one known 1
// decides OR, whatever the other operand is.
TEST(EvalFourState, Truth) {
  using K = ExprKind;
  expect_cases({
      {"not 0", make_unary(K::LogicNot, c_int(0)), kOne},
      {"not 5", make_unary(K::LogicNot, c_int(5)), kZero},
      {"not x0", make_unary(K::LogicNot, c_logic("x0")), kUnknown},
      {"not x1: a 1 digit decides", make_unary(K::LogicNot, c_logic("x1")), kZero},
      {"not absent", make_unary(K::LogicNot, absent()), kUnknown},
      {"not wide zero", make_unary(K::LogicNot, c_wide({0, 0})), kOne},
      {"not wide high word", make_unary(K::LogicNot, c_wide({0, 4})), kZero},
      {"not nan", make_unary(K::LogicNot, c_real(NAN)), kZero},
      {"not -0.0", make_unary(K::LogicNot, c_real(-0.0)), kOne},
      {"not empty text", make_unary(K::LogicNot, c_text("")), kOne},
      {"0 and unknown", bin(K::LogicAnd, c_int(0), absent()), kZero},
      {"unknown and 0", bin(K::LogicAnd, c_logic("zx"), c_int(0)), kZero},
      {"1 and unknown", bin(K::LogicAnd, c_int(1), absent()), kUnknown},
      {"1 and z1", bin(K::LogicAnd, c_int(1), c_logic("z1")), kOne},
      {"1 or unknown", bin(K::LogicOr, absent(), c_int(1)), kOne},
      {"0 or xz", bin(K::LogicOr, c_int(0), c_logic("xz")), kUnknown},
      {"0 or 0", bin(K::LogicOr, c_int(0), c_text("")), kZero},
  });
}

// {kMax, 63} is 64 ones plus 6 more in the high word, 70 ones in all. Text against a number is
// plainly unequal, but text against an absent value stays unknown. The 1e30 pair checks that a
// real equals a Wide only when every word matches its integer value.
TEST(EvalFourState, Equality) {
  using K = ExprKind;
  const std::string ones70(70, '1');
  // 1e30 is an integer as a double: 0xc9f2c9cd04675000000000000.
  const Words e30 = {5076964154930102272u, 54210108624u};
  expect_cases({
      {"int vs wide, zero-extended", bin(K::LogicEq, c_int(5), c_wide({5, 0})), kOne},
      {"the high word counts", bin(K::LogicEq, c_int(5), c_wide({5, 7})), kZero},
      {"70 ones", bin(K::LogicEq, c_logic(ones70), c_wide({kMax, 63})), kOne},
      {"two-state logic", bin(K::LogicEq, c_logic("0101"), c_int(5)), kOne},
      {"x digit", bin(K::LogicEq, c_logic("1x"), c_int(2)), kUnknown},
      {"z digit, neq", bin(K::LogicNeq, c_logic("z"), c_int(0)), kUnknown},
      {"absent both", bin(K::LogicEq, absent(), absent()), kUnknown},
      {"neq", bin(K::LogicNeq, c_int(1), c_wide({2, 0, 0})), kOne},
      {"texts", bin(K::LogicEq, c_text("ab"), c_text("ab")), kOne},
      {"text vs its number", bin(K::LogicEq, c_text("12"), c_int(12)), kZero},
      {"text vs number, neq", bin(K::LogicNeq, c_text("12"), c_int(12)), kOne},
      {"text vs absent", bin(K::LogicEq, c_text("12"), absent()), kUnknown},
      {"real 2^64 vs wide", bin(K::LogicEq, c_real(0x1p64), c_wide({0, 1})), kOne},
      {"real 2^64 vs 2^64-1", bin(K::LogicEq, c_real(0x1p64), c_int(kMax)), kZero},
      {"real 1e30 exactly", bin(K::LogicEq, c_wide(e30), c_real(1e30)), kOne},
      {"real 1e30 off by one", bin(K::LogicEq, c_wide({e30[0] + 1, e30[1]}), c_real(1e30)), kZero},
      {"fraction", bin(K::LogicEq, c_real(2.5), c_int(2)), kZero},
      {"negative real", bin(K::LogicEq, c_real(-1), c_int(kMax)), kZero},
      {"nan", bin(K::LogicEq, c_real(NAN), c_real(NAN)), kZero},
      {"reals", bin(K::LogicEq, c_real(1.25), c_real(1.25)), kOne},
      {"real vs x", bin(K::LogicEq, c_real(1), c_logic("x1")), kUnknown},
  });
}

TEST(EvalFourState, CaseEquality) {
  using K = ExprKind;
  // wide_z has 131 digits: a Z, 129 zeros and a final 1.
  const std::string wide_z = "z" + std::string(129, '0') + "1";
  // Case equality zero-extends the shorter side and then compares X and Z digit by digit. "0" +
  // wide_z therefore matches wide_z, while a two-state Wide never matches the Z. Two absent values
  // are equal here, unlike logical equality.
  expect_cases({
      {"zero-extended x", bin(K::CaseEq, c_logic("1x"), c_logic("001x")), kOne},
      {"x is not z", bin(K::CaseEq, c_logic("1x"), c_logic("1z")), kZero},
      {"x is not 0", bin(K::CaseEq, c_logic("x"), c_int(0)), kZero},
      {"wide z", bin(K::CaseEq, c_logic(wide_z), c_logic("0" + wide_z)), kOne},
      {"wide z vs two-state", bin(K::CaseEq, c_logic(wide_z), c_wide({1, 0, 0})), kZero},
      {"int vs wide", bin(K::CaseEq, c_int(5), c_wide({5, 0})), kOne},
      {"absent both", bin(K::CaseEq, absent(), absent()), kOne},
      {"absent vs x", bin(K::CaseEq, absent(), c_logic("x")), kZero},
      {"absent vs 0, neq", bin(K::CaseNeq, absent(), c_int(0)), kOne},
      {"real vs int", bin(K::CaseEq, c_real(3), c_int(3)), kOne},
      {"real vs x", bin(K::CaseEq, c_real(3), c_logic("1x")), kZero},
      {"nan", bin(K::CaseEq, c_real(NAN), c_real(NAN)), kZero},
      {"texts", bin(K::CaseEq, c_text("a"), c_text("a")), kOne},
      {"text vs number", bin(K::CaseEq, c_text("12"), c_int(12)), kZero},
      {"same digits, neq", bin(K::CaseNeq, c_logic("z0"), c_logic("z0")), kZero},
  });
}

// 200-bit operands check ordering beyond two words. Text bytes compare as unsigned, so "\xff" lies
// above "a". Text against a number gives no value here, where equality gave a plain 0.
TEST(EvalFourState, Relations) {
  using K = ExprKind;
  const std::string ones200(200, '1');
  expect_cases({
      {"2^64 > 2^64-1", bin(K::LogicGt, c_wide({0, 1}), c_int(kMax)), kOne},
      {"2^64 < 2^64-1", bin(K::LogicLt, c_wide({0, 1}), c_int(kMax)), kZero},
      {"200 bits >=", bin(K::LogicGte, c_logic(ones200), c_logic(ones200)), kOne},
      {"200 bits <", bin(K::LogicLt, c_logic("0" + ones200), c_logic("1" + ones200)), kOne},
      {"x digit", bin(K::LogicGt, c_logic("1x"), c_int(0)), kUnknown},
      {"absent", bin(K::LogicLt, absent(), c_int(1)), kUnknown},
      {"texts", bin(K::LogicGt, c_text("b"), c_text("ab")), kOne},
      {"text bytes unsigned", bin(K::LogicGt, c_text("\xff"), c_text("a")), kOne},
      {"text vs number", bin(K::LogicGt, c_text("ab"), c_int(1)), kUnknown},
      {"real < int", bin(K::LogicLt, c_real(2.5), c_int(3)), kOne},
      {"real > int", bin(K::LogicGt, c_real(2.5), c_int(2)), kOne},
      {"int >= real", bin(K::LogicGte, c_int(2), c_real(2.5)), kZero},
      {"nan", bin(K::LogicLte, c_real(NAN), c_int(0)), kZero},
      {"2^64-1 < real 2^64", bin(K::LogicLt, c_int(kMax), c_real(0x1p64)), kOne},
      {"2^64-1 > real 2^64", bin(K::LogicGt, c_int(kMax), c_real(0x1p64)), kZero},
      {"above a negative real", bin(K::LogicGt, c_int(0), c_real(-1)), kOne},
      {"below infinity", bin(K::LogicLt, c_wide({0, 0, 0, 1}), c_real(INFINITY)), kOne},
      {"reals", bin(K::LogicGte, c_real(1.5), c_real(1.25)), kOne},
  });
}

TEST(EvalFourState, Slice) {
  // Two hundred digits: a Z on top of 199 ones.
  const std::string wide_z = "z" + std::string(199, '1');
  const auto slice = [](Expr e, uint32_t high, uint32_t low) {
    return make_logic_slice(std::move(e), high, low);
  };
  // A slice with no X or Z comes back two-state: "1x0z" at 3..3 is Int 1. Bits past the value read
  // 0. Across words, kMax << 60 sets bits 60 to 63 and the second word sets bit 64, so 67..60
  // holds five ones, 0x1F. For 199 ones, 198..0 fills three words and 7 bits of a fourth. A slice
  // with high below low, a 2^32-bit span, text, a real and an absent value all give no value.
  expect_cases({
      {"7:4", slice(c_int(0xAB), 7, 4), SignalValue::of_int(0xA)},
      {"past an int", slice(c_int(0xAB), 70, 64), kZero},
      {"int widened", slice(c_int(kMax), 127, 0), SignalValue::of_wide({kMax, 0})},
      {"high word", slice(c_wide({0, 3}), 65, 64), SignalValue::of_int(3)},
      {"masked top word", slice(c_wide({kMax, kMax}), 65, 0), SignalValue::of_wide({kMax, 3})},
      {"across words", slice(c_wide({kMax << 60, 1}), 67, 60), SignalValue::of_int(0x1F)},
      {"z kept", slice(c_logic("1x0z"), 1, 0), logic("0z")},
      {"two-state part", slice(c_logic("1x0z"), 3, 3), kOne},
      {"zero-extended", slice(c_logic("1x0z"), 5, 2), logic("001x")},
      {"wide four-state", slice(c_logic(wide_z), 199, 198), logic("z1")},
      {"wide two-state part", slice(c_logic(wide_z), 198, 0),
       SignalValue::of_wide({kMax, kMax, kMax, (uint64_t{1} << 7) - 1})},
      {"past a logic", slice(c_logic("x"), 100, 99), kZero},
      {"far out", slice(c_int(5), UINT32_MAX, UINT32_MAX - 1), kZero},
      {"high below low", slice(c_int(1), 0, 1), kUnknown},
      {"wider than a value", slice(c_int(1), UINT32_MAX, 0), kUnknown},
      {"text", slice(c_text("1"), 0, 0), kUnknown},
      {"real", slice(c_real(1), 0, 0), kUnknown},
      {"absent", slice(absent(), 0, 0), kUnknown},
  });
}

// Only 0, 1, X and Z digits are accepted, with no prefix; upper-case X and Z read as lower case.
// Leading zeros count toward the width: 129 two-state digits need three words, and "0", 70 zeros
// and "z" keep all 72 digits.
TEST(EvalFourState, DigitConstants) {
  EXPECT_FALSE(value_from_digits(""));
  EXPECT_FALSE(value_from_digits("10a"));
  EXPECT_FALSE(value_from_digits("b1"));
  EXPECT_EQ(value_from_digits("101"), SignalValue::of_int(5));
  EXPECT_EQ(value_from_digits(std::string(64, '1')), SignalValue::of_int(kMax));
  EXPECT_EQ(value_from_digits("1" + std::string(64, '0')), SignalValue::of_wide({0, 1}));
  EXPECT_EQ(value_from_digits("0" + std::string(128, '1')), SignalValue::of_wide({kMax, kMax, 0}));
  EXPECT_EQ(value_from_digits("1X0Z"), logic("1x0z"));
  EXPECT_EQ(value_from_digits("0" + std::string(70, '0') + "z")->as_logic().size(), 72u);
}

// Each slice register has its own storage: two four-state slices in one evaluation, one of
// them a step earlier, do not overwrite each other; searches agree with evaluation.
TEST(EvalFourState, SlicesInSearches) {
  // One signal, id 0, over six steps at times 0 to 5.
  TraceData d;
  const char *values[] = {"1x", "x1", "x1", "10", "z1", "11"};
  for (Index i = 0; i < std::size(values); ++i) {
    d.timestamps.push_back(i);
    d.store.set(0, i, logic(values[i]));
  }
  const auto t = share(std::move(d));
  const Expr s = make_signal(0);
  // before reads the signal one step earlier; at step 0 there is none, and that absent slice still
  // differs from "1x". Step 2 repeats "x1", so it alone drops out of changed.
  const Expr now = make_logic_slice(s, 1, 0), before = make_logic_slice(make_rel_eval(s, -1), 1, 0);
  const Expr changed = bin(ExprKind::CaseNeq, now, before);
  EXPECT_EQ(find(*t, changed), (std::vector<Index>{0, 1, 3, 4, 5}));
  // $rose: the least significant bit is 1 now and was not 1 before (X, Z or absent count).
  const auto lsb_is_1 = [](Expr e) {
    return bin(ExprKind::CaseEq, make_logic_slice(std::move(e), 0, 0), c_int(1));
  };
  // Step 1 rises because the previous least significant bit was x. Step 4 rises because it was 0.
  // Step 5 does not, because the Z sits in the high bit and the low bit was already 1.
  const Expr rose = bin(ExprKind::LogicAnd, lsb_is_1(s),
                        make_unary(ExprKind::LogicNot, lsb_is_1(make_rel_eval(s, -1))));
  EXPECT_EQ(find(*t, rose), (std::vector<Index>{1, 4}));
  // The parallel search and count must give the same steps and total as the sequential find.
  EXPECT_EQ(parallel_find(*t, rose), find(*t, rose));
  EXPECT_EQ(parallel_count(*t, changed), 5u);
  // At step 1 the earlier slice still shows "1x" while the current one shows "x1".
  EXPECT_EQ(eval(*t, before, 1), logic("1x"));
  EXPECT_EQ(eval(*t, now, 1), logic("x1"));
}
