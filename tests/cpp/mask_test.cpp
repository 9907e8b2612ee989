// Truth masks against the engine's own search: one bit per index, across word and piece
// boundaries, and nothing for a trace without indices.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "eval/find.hpp"
#include "eval/mask.hpp"
#include "readers/vcd/vcd.hpp"

using namespace wavesift;

namespace {

TracePtr faithful(const std::string &text) {
  auto r = vcd::parse(text, Reading::Faithful);
  return share(std::move(r.value()));
}

std::vector<Index> set_bits(const std::vector<uint64_t> &words) {
  std::vector<Index> out;
  for (size_t w = 0; w < words.size(); ++w)
    for (int b = 0; b < 64; ++b)
      if ((words[w] >> b) & 1) out.push_back(w * 64 + b);
  return out;
}

} // namespace

TEST(TruthMask, SameIndicesAsParallelFind) {
  std::mt19937 rng(3);
  // Lengths around word and piece (256 words) boundaries, and runs longer than a word.
  for (const int steps : {1, 63, 64, 65, 200, 16383, 16384, 16385, 40000}) {
    std::string text = "$var wire 1 a a $end\n$var wire 1 b b $end\n";
    for (int t = 0; t < steps; ++t) {
      text += "#" + std::to_string(t) + "\n";
      if (rng() % 3 == 0) text += std::string(rng() % 2 ? "1" : "0") + "a\n";
      if (rng() % 97 == 0) text += std::string(rng() % 2 ? "1" : "0") + "b\n";
    }
    const TracePtr trace = faithful(text);
    const Expr a = make_signal(*trace->signal_id("a")), b = make_signal(*trace->signal_id("b"));
    for (const Expr &e : {a, b, make_binary(ExprKind::And, a, make_rel_eval(b, 3))}) {
      const std::vector<uint64_t> mask = truth_mask(*trace, e);
      ASSERT_EQ(mask.size(), (trace->timestamps().size() + 63) / 64);
      EXPECT_EQ(set_bits(mask), parallel_find(*trace, e)) << steps;
    }
  }
}

TEST(TruthMask, TraceWithoutIndicesHasNoBits) {
  const TracePtr trace = faithful("$var wire 1 a a $end\n");
  EXPECT_TRUE(truth_mask(*trace, make_always_true()).empty());
}
