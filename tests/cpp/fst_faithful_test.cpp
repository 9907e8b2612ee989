// The faithful reading of FST on files built block by block: names without ranges, values at
// their declared width, enumeration tables, the first frame and merged time steps.
#include <gtest/gtest.h>
#include <random>

#include "fst_writer.hpp"
#include "readers/fst/fst.hpp"
#include "signal/digits.hpp"
#include "test_values.hpp"

namespace {

using namespace wavesift;
using wavesift::test_support::logic;
namespace w = fst_writer;

TracePtr load(const w::File &f) {
  auto r = fst::open_faithful_bytes(w::build(f));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : nullptr;
}

std::vector<SignalValue> column(const TracePtr &t, const std::string &name) {
  return t->signal_values_range(name, 0, t->timestamps().size());
}

SignalValue I(uint64_t v) {
  return SignalValue::of_int(v);
}

} // namespace

TEST(FstFaithful, NamesWidthsAndValues) {
  w::File f;
  f.end = 10;
  auto &h = f.hierarchy;
  h.scope("top");
  h.var("bus [3:0]", 4);
  h.var("mem[2] [7:0]", 8);
  h.var("w [69:0]", 70);
  h.var("r", 8, 3);
  h.var("s", 0, 21);
  // An enumeration table, then a reference that names it for the next variable.
  h.attr(0, 7, "st_t 3 IDLE RUN DONE 00 01 10", 1);
  h.attr(0, 7, "", 1);
  h.var("st [1:0]", 2);
  h.upscope();
  f.geometry = {4, 8, 70, 0, 0xFFFFFFFF, 2};
  f.timescale = -10;
  w::Block b;
  b.end = 10;
  b.times = {0, 10};
  b.frame = "z" + std::string(3, 'x') + "00000001" + std::string(70, '0') + w::real_bytes(0) + "00";
  b.chains = {
      {{1, "zzzz"}}, {},          {{1, "1" + std::string(69, '0')}}, {{1, w::real_bytes(1.5)}},
      {{1, "go"}},   {{1, "10"}},
  };
  f.blocks = {b};
  const TracePtr t = load(f);
  EXPECT_EQ(t->names().signal_names(), (std::vector<std::string>{"top.bus", "top.mem[2]", "top.w",
                                                                 "top.r", "top.s", "top.st"}));
  EXPECT_EQ(t->signal_width("top.r"), 64u);
  EXPECT_EQ(t->signal_width("top.s"), 0u);
  EXPECT_EQ(t->timescale(), (Timescale{100, -12}));
  // The frame is the first step's values, though the chain also starts at the block's start.
  EXPECT_EQ(column(t, "top.mem[2]"), (std::vector<SignalValue>{I(1), I(1)}));
  EXPECT_EQ(column(t, "top.bus"), (std::vector<SignalValue>{logic("zxxx"), logic("zzzz")}));
  EXPECT_EQ(column(t, "top.w")[1], SignalValue::of_wide({0, 1ull << 5}));
  EXPECT_EQ(column(t, "top.r")[1], SignalValue::of_real(1.5));
  EXPECT_EQ(column(t, "top.s")[1], SignalValue::of_text("go"));
  EXPECT_EQ(column(t, "top.st"),
            (std::vector<SignalValue>{SignalValue::of_text("IDLE"), SignalValue::of_text("DONE")}));
}

TEST(FstFaithful, RepeatedTimesAreOneStep) {
  w::File f;
  f.start = 5;
  f.end = 40;
  f.hierarchy.var("a", 1);
  f.geometry = {1};
  w::Block b1, b2;
  b1.start = 5, b1.end = 20, b1.times = {10, 20};
  b1.frame = "1";
  b1.chains = {{{0, "0"}}};
  b2.start = 20, b2.end = 40, b2.times = {20, 30, 40};
  b2.frame = "0";
  b2.chains = {{{1, "1"}}};
  f.blocks = {b1, b2};
  const TracePtr t = load(f);
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{5, 10, 20, 30, 40}));
  EXPECT_EQ(column(t, "a"), (std::vector<SignalValue>{I(1), I(0), I(0), I(1), I(1)}));
}

// Two-state values travel packed eight bits to a byte; unpacked they must equal the same
// digits read as text, at every width around the word and byte boundaries.
TEST(FstFaithful, PackedBitsEqualTheirDigits) {
  std::mt19937 rng(5);
  for (const uint32_t width : {63u, 64u, 65u, 70u, 96u, 127u, 128u, 129u, 200u}) {
    SCOPED_TRACE(width);
    std::vector<std::string> values;
    for (int k = 0; k < 6; ++k) {
      std::string v(width, '0');
      for (char &c : v)
        c = static_cast<char>('0' + rng() % 2);
      values.push_back(v);
    }
    values.push_back(std::string(width, '1'));
    w::File f;
    f.end = values.size();
    f.hierarchy.var("v", width);
    f.geometry = {width};
    w::Block b;
    b.end = values.size();
    for (size_t k = 0; k <= values.size(); ++k)
      b.times.push_back(k);
    b.frame = std::string(width, '0');
    b.chains.resize(1);
    for (size_t k = 0; k < values.size(); ++k)
      b.chains[0].push_back({k + 1, values[k]});
    f.blocks = {b};
    const std::vector<SignalValue> got = column(load(f), "v");
    ASSERT_EQ(got.size(), values.size() + 1);
    DigitDecoder digits;
    for (size_t k = 0; k < values.size(); ++k)
      EXPECT_EQ(got[k + 1], to_value(digits.decode(values[k], width))) << values[k];
  }
}
