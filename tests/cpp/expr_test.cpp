/*
 * Checks the expression evaluator against its rules: a table of single evaluations at one index of
 * a small trace, RelEval's range rules, and trees too deep or too shared to walk naively. The
 * reference namespace restates every rule per index with signed indices. random_tree builds random
 * expressions, some with shared subtrees, from a TreeMaterial. find, parallel_find and
 * parallel_count must each list exactly the indices where the reference is true. The second random
 * test shapes traces and constants around the run scan's 4096-index windows, using numeric values
 * and offsets that cross window edges.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "eval/expr.hpp"
#include "eval/find.hpp"
#include "four_state_reference.hpp"
#include "test_values.hpp"
#include "trace/records.hpp"

using namespace wavesift;
using wavesift::test_support::logic;

namespace {

Expr c_int(uint64_t x) {
  return make_const(SignalValue::of_int(x));
}
Expr c_real(double x) {
  return make_const(SignalValue::of_real(x));
}
Expr c_text(const char *s) {
  return make_const(SignalValue::of_text(s));
}
Expr c_val(SignalValue v) {
  return make_const(std::move(v));
}
Expr bin(ExprKind k, Expr a, Expr b) {
  return make_binary(k, std::move(a), std::move(b));
}
Expr un(ExprKind k, Expr a) {
  return make_unary(k, std::move(a));
}

// Signal 0: 1 at every index; signal 1: "1x" logic; signal 2: nothing; 3 indices.
TracePtr small_trace() {
  // Signal 2 is never set, so it reads as no value at every index; the store is set at each index,
  // with no forward_fill.
  TraceData d;
  d.timestamps = {0, 10, 20};
  for (Index i = 0; i < 3; ++i) {
    d.store.set(0, i, SignalValue::of_int(1));
    d.store.set(1, i, logic("1x"));
  }
  return share(std::move(d));
}

} // namespace

TEST(Eval, RuleTable) {
  const auto t = small_trace();
  const uint64_t max = UINT64_MAX;
  struct Case {
    const char *what;
    Expr expr;
    SignalValue expected;
  };
  // Among the rules: reals compare through their number, so 1.25 equals 1.75; a comparison
  // involving X gives no value, which Not turns into 1; Add and Sub wrap at 64 bits; bits past 63
  // read as 0, so slice 100:0 of 0xAB is 0xAB and 70:64 is 0.
  const Case cases[] = {
      {"missing signal", make_signal(2), SignalValue()},
      {"not missing", un(ExprKind::Not, make_signal(2)), SignalValue::of_int(1)},
      {"isx missing", un(ExprKind::IsX, make_signal(2)), SignalValue::of_int(1)},
      {"isz missing", un(ExprKind::IsZ, make_signal(2)), SignalValue::of_int(0)},
      {"isx logic", un(ExprKind::IsX, make_signal(1)), SignalValue::of_int(1)},
      {"isz logic", un(ExprKind::IsZ, c_val(logic("1z"))), SignalValue::of_int(1)},
      {"isx int", un(ExprKind::IsX, c_int(3)), SignalValue::of_int(0)},
      {"text eq int", bin(ExprKind::Eq, c_text("12"), c_int(12)), SignalValue::of_int(1)},
      {"letters eq int", bin(ExprKind::Eq, c_text("ab"), c_int(12)), SignalValue::of_int(0)},
      {"reals by number", bin(ExprKind::Eq, c_real(1.25), c_real(1.75)), SignalValue::of_int(1)},
      {"neq reals", bin(ExprKind::Neq, c_real(1.25), c_real(1.75)), SignalValue::of_int(0)},
      {"wide eq int", bin(ExprKind::Eq, c_val(SignalValue::of_wide({5, 7})), c_int(5)),
       SignalValue::of_int(1)},
      {"none eq none", bin(ExprKind::Eq, make_signal(2), make_signal(9)), SignalValue::of_int(1)},
      {"none eq 0", bin(ExprKind::Eq, make_signal(2), c_int(0)), SignalValue::of_int(0)},
      {"nan eq nan", bin(ExprKind::Eq, c_real(NAN), c_real(NAN)), SignalValue::of_int(1)},
      {"gt with x", bin(ExprKind::Gt, make_signal(1), c_int(0)), SignalValue()},
      {"not of novalue gt", un(ExprKind::Not, bin(ExprKind::Gt, make_signal(1), c_int(0))),
       SignalValue::of_int(1)},
      {"add wraps", bin(ExprKind::Add, c_int(max), c_int(1)), SignalValue::of_int(0)},
      {"sub wraps", bin(ExprKind::Sub, c_int(0), c_int(1)), SignalValue::of_int(max)},
      {"unsigned gt", bin(ExprKind::Gt, bin(ExprKind::Sub, c_int(0), c_int(1)), c_int(0)),
       SignalValue::of_int(1)},
      {"lte", bin(ExprKind::Lte, c_int(3), c_int(3)), SignalValue::of_int(1)},
      {"gte", bin(ExprKind::Gte, c_int(2), c_int(3)), SignalValue::of_int(0)},
      {"lt", bin(ExprKind::Lt, c_int(2), c_int(3)), SignalValue::of_int(1)},
      {"bitand", bin(ExprKind::BitAnd, c_int(6), c_int(3)), SignalValue::of_int(2)},
      {"bitor", bin(ExprKind::BitOr, c_int(6), c_int(3)), SignalValue::of_int(7)},
      {"bitxor", bin(ExprKind::BitXor, c_int(6), c_int(3)), SignalValue::of_int(5)},
      {"add text", bin(ExprKind::Add, c_text("x"), c_int(3)), SignalValue()},
      {"slice 7:4", make_slice(c_int(0xAB), 7, 4), SignalValue::of_int(0xA)},
      {"slice 3:5", make_slice(c_int(0xAB), 3, 5), SignalValue::of_int(0)},
      {"slice 63:0", make_slice(c_int(max), 63, 0), SignalValue::of_int(max)},
      {"slice 100:0", make_slice(c_int(0xAB), 100, 0), SignalValue::of_int(0xAB)},
      {"slice 70:64", make_slice(c_int(0xAB), 70, 64), SignalValue::of_int(0)},
      {"slice x", make_slice(make_signal(1), 1, 0), SignalValue()},
      {"signed", un(ExprKind::Signed, c_int(0xFF)), SignalValue::of_int(0xFF)},
      {"signed text", un(ExprKind::Signed, c_text("")), SignalValue()},
      {"and", bin(ExprKind::And, make_signal(0), c_real(NAN)), SignalValue::of_int(1)},
      {"and -0.0", bin(ExprKind::And, make_signal(0), c_real(-0.0)), SignalValue::of_int(0)},
      {"or", bin(ExprKind::Or, make_signal(2), c_text("a")), SignalValue::of_int(1)},
      {"or empty", bin(ExprKind::Or, c_text(""), c_val(SignalValue::of_wide({0, 0}))),
       SignalValue::of_int(0)},
      {"logic truth", un(ExprKind::Not, c_val(logic("xz"))), SignalValue::of_int(1)},
      {"const logic", c_val(logic("1x")), logic("1x")},
      {"always", make_always_true(), SignalValue::of_int(1)},
  };
  // Every case is evaluated at index 1.
  for (const Case &c : cases)
    EXPECT_EQ(eval(*t, c.expr, 1), c.expected) << c.what;
  // A NaN result is checked with isnan instead of against an expected value.
  EXPECT_TRUE(std::isnan(eval(*t, c_real(NAN), 0).as_real()));
}

TEST(Eval, RelEval) {
  TraceData d;
  d.timestamps = {0, 1, 2, 3};
  // Signal 0 holds 10 + i, so 10 to 13 at indices 0 to 3.
  for (Index i = 0; i < 4; ++i)
    d.store.set(0, i, SignalValue::of_int(10 + i));
  const auto t = share(std::move(d));
  const Expr s = make_signal(0);
  EXPECT_TRUE(eval(*t, make_rel_eval(s, -1), 0).is_none());
  EXPECT_TRUE(eval(*t, make_rel_eval(s, 1), 3).is_none());
  EXPECT_EQ(eval(*t, make_rel_eval(s, 0), 2), SignalValue::of_int(12));
  // 3 - 2 = 1, where the value is 11.
  EXPECT_EQ(eval(*t, make_rel_eval(s, -2), 3), SignalValue::of_int(11));
  // Each step checks its own range: +5 leaves the trace even though +5-4 would not.
  EXPECT_TRUE(eval(*t, make_rel_eval(make_rel_eval(s, -4), 5), 0).is_none());
  EXPECT_TRUE(eval(*t, make_rel_eval(make_rel_eval(s, 2), -1), 0).is_none());
  // At index 1 the outer -1 reaches 0, still in range, and the inner +2 then reads index 2, value
  // 12; at index 0 the outer step already leaves.
  EXPECT_EQ(eval(*t, make_rel_eval(make_rel_eval(s, 2), -1), 1), SignalValue::of_int(12));
  // Offsets at the int64 extremes must come out as no value rather than wrap back into range.
  EXPECT_TRUE(eval(*t, make_rel_eval(s, INT64_MAX), 3).is_none());
  EXPECT_TRUE(eval(*t, make_rel_eval(s, INT64_MIN), 0).is_none());
  EXPECT_TRUE(eval(*t, s, UINT64_MAX).is_none());

  const auto empty = share(TraceData{});
  // An empty trace still has index 0: an always-true tree matches there, but signal 0 has no
  // value, so it does not.
  EXPECT_EQ(eval(*empty, make_rel_eval(make_always_true(), 0), 0), SignalValue::of_int(1));
  EXPECT_EQ(find(*empty, make_always_true()), std::vector<Index>{0});
  EXPECT_EQ(parallel_count(*empty, make_always_true()), 1u);
  EXPECT_TRUE(find(*empty, make_signal(0)).empty());
}

TEST(Eval, DeepAndSharedTrees) {
  const auto t = small_trace();
  // 100000 nested Nots, an even count, so the result is 1 like signal 0 itself; evaluation and
  // counting must cope with that depth.
  Expr chain = make_signal(0);
  for (int k = 0; k < 100000; ++k)
    chain = un(ExprKind::Not, chain);
  EXPECT_EQ(eval(*t, chain, 0), SignalValue::of_int(1));
  EXPECT_EQ(parallel_count(*t, chain), 3u);
  // k = 0 gives -1 and odd k gives +1, so the offsets alternate and the 100000 steps add up to 0.
  Expr rel = make_signal(0);
  for (int k = 0; k < 100000; ++k)
    rel = make_rel_eval(rel, k % 2 ? 1 : -1);
  // The outermost step is +1, so the last index falls out of range.
  EXPECT_EQ(find(*t, rel), (std::vector<Index>{0, 1}));
  // 2^60 leaves once expanded; shared subtrees are evaluated once.
  Expr e = bin(ExprKind::Eq, make_signal(0), c_int(1));
  // e is both children at each step: 60 And nodes over one comparison.
  for (int k = 0; k < 60; ++k)
    e = bin(ExprKind::And, e, e);
  EXPECT_EQ(parallel_find(*t, e), (std::vector<Index>{0, 1, 2}));
  chain.reset(); // destroying a deep chain must not recurse either
}

// A direct, per-index transcription of the rules, to check the compiled scans against.
namespace reference {

SignalValue eval_at(const Trace &t, const ExprNode &n, int64_t i);

bool truth(const SignalValue &v) {
  return is_true(view_of(v));
}

SignalValue eval_at(const Trace &t, const ExprNode &n, int64_t i) {
  auto num = [](const SignalValue &v) { return to_u64(v); };
  // Children are evaluated before the node at the same index, except RelEval's child, which is
  // evaluated later at the shifted index.
  const SignalValue l = n.left
                            ? (n.kind == ExprKind::RelEval ? SignalValue() : eval_at(t, *n.left, i))
                            : SignalValue();
  const SignalValue r = n.right ? eval_at(t, *n.right, i) : SignalValue();
  auto b = [](bool x) { return SignalValue::of_int(x); };
  switch (n.kind) {
  case ExprKind::Signal:
    // Indices are signed here so that a negative one reads as no value.
    return i < 0 ? SignalValue() : t.signal_value_by_id(n.signal, i);
  case ExprKind::Const:
    return n.constant;
  case ExprKind::RelEval: {
    const int64_t j = i + n.offset;
    // Each RelEval checks its own target: j outside 0 to max_index gives no value before the child
    // is looked at.
    if (j < 0 || j > static_cast<int64_t>(t.max_index())) return SignalValue();
    return eval_at(t, *n.left, j);
  }
  case ExprKind::Not:
    return b(!truth(l));
  case ExprKind::And:
    return b(truth(l) && truth(r));
  case ExprKind::Or:
    return b(truth(l) || truth(r));
  case ExprKind::Eq:
  case ExprKind::Neq: {
    // Equal if the values are identical or both read as the same u64: text "12" equals 12, and two
    // missing values are equal.
    const bool eq = l == r || (num(l) && num(r) && *num(l) == *num(r));
    return b(n.kind == ExprKind::Eq ? eq : !eq);
  }
  case ExprKind::IsX:
    // A missing value counts as X but not as Z; a Logic value needs at least one X or Z digit.
    return b(l.is_none() || (l.tag() == Tag::Logic &&
                             std::count(l.as_logic().begin(), l.as_logic().end(), LogicBit::X)));
  case ExprKind::IsZ:
    return b(l.tag() == Tag::Logic &&
             std::count(l.as_logic().begin(), l.as_logic().end(), LogicBit::Z));
  case ExprKind::AlwaysTrue:
    return b(true);
  case ExprKind::Slice:
    return num(l) ? SignalValue::of_int(bit_slice(*num(l), n.high, n.low)) : SignalValue();
  case ExprKind::Signed:
    // Signed keeps the number as is: 0xFF stays 0xFF.
    return num(l) ? SignalValue::of_int(*num(l)) : SignalValue();
  case ExprKind::LogicNot:
  case ExprKind::LogicAnd:
  case ExprKind::LogicOr:
  case ExprKind::LogicEq:
  case ExprKind::LogicNeq:
  case ExprKind::CaseEq:
  case ExprKind::CaseNeq:
  case ExprKind::LogicGt:
  case ExprKind::LogicLt:
  case ExprKind::LogicGte:
  case ExprKind::LogicLte:
  case ExprKind::LogicSlice:
    // The four-state kinds take their rules from four_state_reference, given both evaluated sides.
    return four_state_reference::eval_node(n, l, r);
  default:
    break;
  }
  // Comparisons and arithmetic need both sides as numbers; otherwise, as with text "x" + 3, the
  // result is no value.
  if (!num(l) || !num(r)) return SignalValue();
  const uint64_t x = *num(l), y = *num(r);
  switch (n.kind) {
  case ExprKind::Gt:
    return b(x > y);
  case ExprKind::Lt:
    return b(x < y);
  case ExprKind::Gte:
    return b(x >= y);
  case ExprKind::Lte:
    return b(x <= y);
  case ExprKind::Add:
    // Unsigned 64-bit arithmetic: UINT64_MAX + 1 is 0 and 0 - 1 is UINT64_MAX.
    return SignalValue::of_int(x + y);
  case ExprKind::Sub:
    return SignalValue::of_int(x - y);
  case ExprKind::BitAnd:
    return SignalValue::of_int(x & y);
  case ExprKind::BitOr:
    return SignalValue::of_int(x | y);
  default:
    // Of the kinds random_tree builds, BitXor is the one that lands here.
    return SignalValue::of_int(x ^ y);
  }
}

} // namespace reference

namespace {

// 1 to 200 digits, mostly 0 above the lowest three so that wide values often equal narrow ones;
// half of them with X and Z digits.
SignalValue random_vector(std::mt19937_64 &rng) {
  static const size_t widths[] = {1, 2, 3, 64, 70, 128, 200};
  const size_t n = widths[rng() % std::size(widths)];
  const bool four_state = rng() % 2;
  std::string d(n, '0');
  for (size_t k = 0; k < n; ++k) {
    // Digits run from most to least significant: the last three draw from 4 outcomes (X or Z on 0
    // in four-state vectors, 1 on 1 or 2), the rest from 50, so they are 1 with chance 2/50.
    const uint64_t r = rng() % (k + 3 >= n ? 4 : 50);
    if (r == 0 && four_state)
      d[k] = rng() % 2 ? 'x' : 'z';
    else if (r == 1 || r == 2)
      d[k] = '1';
  }
  // Two in three are built by value_of_digits, the rest as logic.
  return rng() % 3 ? four_state_reference::value_of_digits(d) : logic(d);
}

SignalValue random_value(std::mt19937_64 &rng) {
  // The reals include NaN, 2^64 and a value past it, beyond what fits in 64 bits.
  static const double reals[] = {0, 1, 2, 2.5, -1, NAN, 0x1p64, 0x1p70 + 0x1p20};
  static const char *const texts[] = {"", "ab", "12", "b"};
  // Ten even cases: a missing value, short logic, a real, a vector (two cases), text, a two-word
  // wide value, and a small Int (three cases).
  switch (rng() % 10) {
  case 0:
    return SignalValue();
  case 1:
    return logic(rng() % 2 ? "1x" : "10");
  case 2:
    return SignalValue::of_real(reals[rng() % std::size(reals)]);
  case 3:
  case 4:
    return random_vector(rng);
  case 5:
    return SignalValue::of_text(texts[rng() % std::size(texts)]);
  case 6:
    return SignalValue::of_wide({rng() % 4, rng() % 2});
  default:
    return SignalValue::of_int(rng() % 4);
  }
}

// Bounds that reach past 64 bits and past the widest random value.
uint32_t random_bit(std::mt19937_64 &rng) {
  static const uint32_t bits[] = {0, 1, 2, 3, 63, 64, 65, 127, 128, 199, 200, 255};
  return bits[rng() % std::size(bits)];
}

// What the random trees draw their constants and RelEval offsets from.
struct TreeMaterial {
  SignalValue (*constant)(std::mt19937_64 &);
  int64_t (*offset)(std::mt19937_64 &);
};

int64_t small_offset(std::mt19937_64 &rng) {
  // Uniform over -3 to 3.
  return static_cast<int64_t>(rng() % 7) - 3;
}

constexpr TreeMaterial kAnyValues{random_value, small_offset};

Expr random_tree(std::mt19937_64 &rng, int depth, const TreeMaterial &m = kAnyValues) {
  // A leaf at depth 0, otherwise with chance 1/4: a constant, always-true, or one of signals 0 to
  // 3 for half of the leaves; no trace here sets signal 3, so it is always missing.
  if (depth == 0 || rng() % 4 == 0) {
    switch (rng() % 4) {
    case 0:
      return c_val(m.constant(rng));
    case 1:
      return make_always_true();
    default:
      return make_signal(rng() % 4);
    }
  }
  // Of 36 kinds: 0 RelEval, 1 Slice with bounds 0 to 2 in either order, 21 LogicSlice with high
  // not below low, 2 to 5 and 22 unary, 6 to 20 the 13 plain binaries with And and Or twice (19,
  // 20), 23 to 35 the 10 exact ones with the first three twice.
  const int kind = static_cast<int>(rng() % 36);
  if (kind == 0) return make_rel_eval(random_tree(rng, depth - 1, m), m.offset(rng));
  if (kind == 1) return make_slice(random_tree(rng, depth - 1, m), rng() % 3, rng() % 3);
  if (kind == 21) {
    const uint32_t a = random_bit(rng), b = random_bit(rng);
    return make_logic_slice(random_tree(rng, depth - 1, m), std::max(a, b), std::min(a, b));
  }
  if (kind < 6 || kind == 22) {
    const ExprKind k[] = {ExprKind::Not, ExprKind::Signed, ExprKind::IsX, ExprKind::IsZ};
    return un(kind == 22 ? ExprKind::LogicNot : k[kind - 2], random_tree(rng, depth - 1, m));
  }
  const ExprKind k[] = {ExprKind::And,   ExprKind::Or,  ExprKind::Eq,     ExprKind::Neq,
                        ExprKind::Gt,    ExprKind::Lt,  ExprKind::Gte,    ExprKind::Lte,
                        ExprKind::Add,   ExprKind::Sub, ExprKind::BitAnd, ExprKind::BitOr,
                        ExprKind::BitXor};
  const ExprKind exact[] = {ExprKind::LogicAnd, ExprKind::LogicOr, ExprKind::LogicEq,
                            ExprKind::LogicNeq, ExprKind::CaseEq,  ExprKind::CaseNeq,
                            ExprKind::LogicGt,  ExprKind::LogicLt, ExprKind::LogicGte,
                            ExprKind::LogicLte};
  Expr left = random_tree(rng, depth - 1, m);
  // One binary node in five uses the same subtree on both sides, so the trees are DAGs and shared
  // nodes get exercised.
  Expr right = rng() % 5 == 0 ? left : random_tree(rng, depth - 1, m);
  return bin(kind < 21 ? k[(kind - 6) % 13] : exact[(kind - 23) % 10], left, right);
}

// Value equality that also holds between two NaN reals.
bool same_result(const SignalValue &a, const SignalValue &b) {
  if (a.tag() == Tag::Real && b.tag() == Tag::Real && std::isnan(a.as_real()))
    return std::isnan(b.as_real());
  return a == b;
}

// Every index at which the reference evaluation is true.
std::vector<Index> reference_matches(const Trace &t, const Expr &e) {
  std::vector<Index> out;
  // Indices go in as int64 so the reference can hold negative RelEval targets.
  for (Index i = 0; i <= t.max_index(); ++i)
    if (reference::truth(reference::eval_at(t, *e, static_cast<int64_t>(i)))) out.push_back(i);
  return out;
}

// find, parallel_find and parallel_count against the reference, at every index.
void expect_searches_match(const Trace &t, const Expr &e, const std::string &what) {
  const std::vector<Index> expected = reference_matches(t, e);
  ASSERT_EQ(find(t, e), expected) << what;
  ASSERT_EQ(parallel_find(t, e), expected) << what;
  ASSERT_EQ(parallel_count(t, e), expected.size()) << what;
}

// Values the run scan computes as numbers: Int (small ones in one byte of the store, larger
// ones not) and NoValue.
SignalValue numeric_value(std::mt19937_64 &rng) {
  switch (rng() % 8) {
  case 0:
    return SignalValue();
  case 1:
    return SignalValue::of_int(rng() % 2 ? rng() : UINT64_MAX);
  case 2:
    return SignalValue::of_int(0xEE + rng() % 4); // both sides of the one-byte encoding
  default:
    return SignalValue::of_int(rng() % 4);
  }
}

// Constants of the run-scan trees: numbers, and now and then a value of another variant (a
// program the run scan hands to the per-index evaluator as a whole).
SignalValue numeric_constant(std::mt19937_64 &rng) {
  return rng() % 20 == 0 ? random_value(rng) : numeric_value(rng);
}

// Offsets around and beyond a window of the run scan (4096 indices), and the extremes.
int64_t window_offset(std::mt19937_64 &rng) {
  static const int64_t offsets[] = {-1,   1,     2,    -3,        -4095,    4095,
                                    4096, -4096, 4097, -4097,     -10000,   12289,
                                    0,    -1,    1,    INT64_MAX, INT64_MIN};
  return offsets[rng() % std::size(offsets)];
}

constexpr TreeMaterial kNumbers{numeric_constant, window_offset};

} // namespace

// Serial and parallel searches give exactly what per-index evaluation gives.
TEST(Find, MatchesPerIndexEvaluation) {
  for (uint64_t seed = 0; seed < 200; ++seed) {
    std::mt19937_64 rng(seed);
    TraceData d;
    // Seeds with seed % 10 == 0 give an empty trace; others give 1 to 40 indices, or up to 40000
    // when seed % 3 == 0, as for seed 3.
    const Index n = seed % 10 == 0 ? 0 : 1 + rng() % (seed % 3 ? 40 : 40000);
    for (Index i = 0; i < n; ++i) {
      d.timestamps.push_back(i);
      // Each index after 0 starts with forward_fill, before this index's own sets.
      if (i) d.store.forward_fill(i);
      // Signal s is set with chance 1/(s + 2), signal 0 most often; traces over 1000 indices add a
      // 1/500 chance.
      for (SignalId s = 0; s < 3; ++s)
        if (rng() % (s + 2) == 0 || (n > 1000 && rng() % 500 == 0))
          d.store.set(s, i, random_value(rng));
    }
    const auto t = share(std::move(d));
    for (int round = 0; round < 5; ++round) {
      const Expr e = random_tree(rng, 4);
      ASSERT_NO_FATAL_FAILURE(expect_searches_match(*t, e, "seed " + std::to_string(seed)));
      // eval itself is compared at the first 51 indices at most, with NaN results matching through
      // same_result.
      for (Index i = 0; i <= std::min<Index>(t->max_index(), 50); ++i)
        ASSERT_TRUE(same_result(eval(*t, e, i), reference::eval_at(*t, *e, i)))
            << "seed " << seed << " i " << i;
    }
  }
}

// The run scan works a window of 4096 indices at a time, with each input's runs and each
// RelEval range cut at the window's edges; windows where nothing changes grow to the next
// change, and windows where an input holds a value other than an Int or NoValue go to the
// per-index evaluator. Traces of lengths around the window size, inputs that change at every
// index or rarely (runs across several windows), columns that end before the trace does
// (NoValue after), values that switch the path window by window, offsets beyond a window.
TEST(Find, RunScanMatchesPerIndexEvaluation) {
  static const Index lengths[] = {0,    1,    2,    63,   64,   65,    4095, 4096,
                                  4097, 8191, 8192, 8193, 9000, 12289, 40000};
  static const uint64_t change_gaps[] = {1, 2, 3, 50, 1000, 5000, 20000};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  const uint64_t seeds = 40; // the reference evaluation is slow under the sanitizers
#else
  const uint64_t seeds = 150;
#endif
  for (uint64_t seed = 0; seed < seeds; ++seed) {
    std::mt19937_64 rng(seed);
    // Seeds cycle through the 15 lengths, so at 150 seeds each length gets 10 runs.
    const Index n = lengths[seed % std::size(lengths)];
    const bool other_variants = seed % 4 == 3;      // some windows go to the evaluator
    const Index filled = seed % 5 == 4 ? n / 2 : n; // columns end early after that
    uint64_t gap[3];
    // gap 1 means a change at every index; 20000 gives runs across several windows.
    for (uint64_t &g : gap)
      g = change_gaps[rng() % std::size(change_gaps)];
    TraceData d;
    for (Index i = 0; i < n; ++i) {
      d.timestamps.push_back(i);
      if (i && i < filled) d.store.forward_fill(i);
      // Each signal is set at index 0, then with chance 1/gap; in other_variants traces about one
      // set in 200 takes a random_value of any variant.
      for (SignalId s = 0; s < 3; ++s)
        if (i == 0 || rng() % gap[s] == 0)
          d.store.set(s, i,
                      other_variants && rng() % 200 == 0 ? random_value(rng) : numeric_value(rng));
    }
    const auto t = share(std::move(d));
    // Traces over 10000 indices get 2 rounds instead of 6, as each round runs the reference at
    // every index.
    const int rounds = n > 10000 ? 2 : 6;
    for (int round = 0; round < rounds; ++round)
      ASSERT_NO_FATAL_FAILURE(expect_searches_match(*t, random_tree(rng, 4, kNumbers),
                                                    "seed " + std::to_string(seed) + " round " +
                                                        std::to_string(round)));
  }
}
