// The clocked view against a direct model: edges by IEEE 1800's table on the clock's least
// significant bit, and each value the one at the index before the edge.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "eval/clocked.hpp"
#include "eval/find.hpp"
#include "readers/vcd/vcd.hpp"

using namespace wavesift;

namespace {

// Parses the text in Faithful reading and shares the trace; value() is taken unchecked, so each
// test text must parse.
TracePtr faithful(const std::string &text) {
  auto r = vcd::parse(text, Reading::Faithful);
  return share(std::move(r.value()));
}

// 0, 1, 2 (X or Z, or no value) from a value's last bit.
int lsb_state(const SignalValue &v) {
  if (v.tag() == Tag::Int) return static_cast<int>(v.as_int() & 1);
  // Only the last bit of a Logic value counts; an empty Logic value, like any tag other than Int
  // and Logic, is state 2.
  if (v.tag() == Tag::Logic && !v.as_logic().empty()) {
    const LogicBit b = v.as_logic().back();
    return b == LogicBit::Zero ? 0 : b == LogicBit::One ? 1 : 2;
  }
  return 2;
}

bool model_edge(int from, int to, Edge edge) {
  // Rising: 0 to 1, X or Z, or X/Z to 1; falling: 1 to 0, X or Z, or X/Z to 0. 2 to 2 is no edge,
  // and Both takes either.
  const bool rising = (from == 0 && to != 0) || (from == 2 && to == 1);
  const bool falling = (from == 1 && to != 1) || (from == 2 && to == 0);
  return edge == Edge::Rising ? rising : edge == Edge::Falling ? falling : rising || falling;
}

// Declares a 1-bit clk, a 2-bit data and a 1-bit en, then 1 to 60 times rising by 1 to 3 each; at
// each time clk changes with chance 1/2, data 1/3 and en 1/4, so some times change nothing.
std::string random_vcd(std::mt19937 &rng) {
  std::string text = "$var wire 1 c clk $end\n$var wire 2 d data $end\n$var wire 1 e en $end\n";
  const char *scalars[] = {"0", "1", "x", "z"};
  const char *vectors[] = {"b00", "b01", "b10", "b11", "bx", "bz1"};
  uint64_t time = 0;
  const int steps = 1 + static_cast<int>(rng() % 60);
  for (int s = 0; s < steps; ++s) {
    time += 1 + rng() % 3;
    text += "#" + std::to_string(time) + "\n";
    if (rng() % 2) text += std::string(scalars[rng() % 4]) + "c\n";
    if (rng() % 3 == 0) text += std::string(vectors[rng() % 6]) + " d\n";
    if (rng() % 4 == 0) text += std::string(scalars[rng() % 4]) + "e\n";
  }
  return text;
}

} // namespace

TEST(Clocked, MatchesDirectModelOnRandomTraces) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_vcd(rng);
    const TracePtr base = faithful(text);
    const SignalId clk = *base->signal_id("clk");
    for (const Edge edge : {Edge::Rising, Edge::Falling, Edge::Both}) {
      std::vector<Index> edges;
      // Index 0 has no previous value, so edges are looked for from 1 on.
      for (Index i = 1; i <= base->max_index(); ++i)
        if (model_edge(lsb_state(base->signal_value("clk", i - 1)),
                       lsb_state(base->signal_value("clk", i)), edge))
          edges.push_back(i);
      ASSERT_EQ(clock_edges(*base, clk, edge), edges) << text;
      const TracePtr view = clocked_view(base, clk, edge);
      ASSERT_EQ(view->timestamps().size(), edges.size());
      std::vector<Index> high_en;
      for (size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(view->timestamp(k), base->timestamp(edges[k]));
        // Each sampled signal, clk included, holds the base value at edges[k] - 1, the index just
        // before the edge.
        for (const char *name : {"clk", "data", "en"})
          ASSERT_EQ(view->signal_value(name, k), base->signal_value(name, edges[k] - 1))
              << name << " at edge " << k << "\n"
              << text;
        // high_en collects view indices k, not base indices, for the search run on the view.
        if (base->signal_value("en", edges[k] - 1) == SignalValue::of_int(1)) high_en.push_back(k);
      }
      // Queries run on the view unchanged.
      const Expr en_high = make_binary(ExprKind::Eq, make_signal(*base->signal_id("en")),
                                       make_const(SignalValue::of_int(1)));
      if (!edges.empty()) {
        EXPECT_EQ(parallel_find(*view, en_high), high_en) << text;
      }
    }
  }
}

TEST(Clocked, SampledValuesAreTheOnesBeforeTheEdge) {
  // A register that updates on the clock edge: at each edge the view holds the old value.
  const TracePtr base = faithful("$var wire 1 c clk $end\n$var wire 4 q q $end\n"
                                 "#0 0c b0 q\n#5 1c b1 q\n#10 0c\n#15 1c b10 q\n#20 0c\n");
  const TracePtr view = clocked_view(base, *base->signal_id("clk"), Edge::Rising);
  // The rising edges fall at times 5 and 15. q is 0 before 5 and 1 (set at 5) before 15; the 2 set
  // by b10 at 15 itself is not sampled.
  EXPECT_EQ(view->timestamps(), (std::vector<uint64_t>{5, 15}));
  EXPECT_EQ(view->signal_value("q", 0), SignalValue::of_int(0));
  EXPECT_EQ(view->signal_value("q", 1), SignalValue::of_int(1));
  // The view keeps the base's signal names.
  EXPECT_EQ(view->names().signal_names(), base->names().signal_names());
}
