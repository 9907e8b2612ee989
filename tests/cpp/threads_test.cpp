// Queries from several threads at once on one trace and one expression, each answer equal to
// the serial one: on a trace read whole, and on a lazy FST trace whose columns the racing
// queries decode. The traces are big enough that every parallel query splits into many pieces,
// so the pieces of different callers interleave on the worker pool. `make sanitize` also runs
// this program under ThreadSanitizer.
#include <barrier>
#include <bitset>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "eval/changes.hpp"
#include "eval/find.hpp"
#include "fst_writer.hpp"
#include "readers/fst/fst.hpp"
#include "readers/vcd/chunked.hpp"

namespace {

namespace w = fst_writer;
using namespace wavesift;

constexpr int kThreads = 4;
constexpr int kRounds = 2;

Expr sig(const Trace &t, const std::string &name) {
  return make_signal(*t.signal_id(name));
}
Expr c_int(uint64_t v) {
  return make_const(SignalValue::of_int(v));
}
Expr bin(ExprKind k, Expr a, Expr b) {
  return make_binary(k, std::move(a), std::move(b));
}

// What one caller gets; changes as (name position, old, new) in owned values.
struct Answers {
  std::vector<Index> found, parallel_found;
  size_t count = 0;
  std::vector<std::tuple<size_t, SignalValue, SignalValue>> changes;
  bool operator==(const Answers &) const = default;
};

Answers ask(const Trace &t, const Expr &e, Index change_index, bool serial) {
  Answers a;
  if (serial) a.found = find(t, e);
  a.parallel_found = parallel_find(t, e);
  a.count = parallel_count(t, e);
  for (const ChangedSignal &c : changed_at(t, change_index))
    a.changes.emplace_back(c.name, to_value(c.old_value), to_value(c.new_value));
  return a;
}

// Every thread starts each round at once and asks every expression, in its own order; each
// answer must equal the serial one, and the parallel ones the serial search.
void ask_from_threads(const Trace &t, const std::vector<Expr> &exprs,
                      const std::vector<Index> &change_indices,
                      const std::vector<Answers> &expected) {
  std::barrier start(kThreads);
  std::vector<std::vector<Answers>> got(kThreads, std::vector<Answers>(exprs.size()));
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        for (size_t n = 0; n < exprs.size(); ++n) {
          const size_t q = (n + static_cast<size_t>(k)) % exprs.size();
          got[k][q] = ask(t, exprs[q], change_indices[q], /*serial=*/false);
        }
      }
    });
  for (std::thread &th : threads)
    th.join();
  for (int k = 0; k < kThreads; ++k)
    for (size_t q = 0; q < exprs.size(); ++q) {
      Answers want = expected[q];
      want.found.clear();
      EXPECT_TRUE(got[k][q] == want) << "thread " << k << ", expression " << q;
    }
}

std::vector<Answers> serial_answers(const Trace &t, const std::vector<Expr> &exprs,
                                    const std::vector<Index> &change_indices) {
  std::vector<Answers> out;
  for (size_t q = 0; q < exprs.size(); ++q) {
    out.push_back(ask(t, exprs[q], change_indices[q], /*serial=*/true));
    EXPECT_EQ(out.back().parallel_found, out.back().found) << "expression " << q;
    EXPECT_EQ(out.back().count, out.back().found.size()) << "expression " << q;
  }
  return out;
}

// 30,000 steps: a clock, a counter, random bits and a bus that goes X now and then.
std::string big_vcd() {
  std::string text = "$timescale 1ns $end\n$scope module top $end\n$var wire 1 ! clk $end\n"
                     "$var wire 16 \" count $end\n$var wire 8 # bus $end\n";
  for (int k = 0; k < 16; ++k)
    text += "$var wire 1 b" + std::to_string(k) + " bit" + std::to_string(k) + " $end\n";
  text += "$upscope $end\n$enddefinitions $end\n";
  std::mt19937_64 rng(3);
  for (uint64_t t = 0; t < 30000; ++t) {
    text += "#" + std::to_string(5 * t) + "\n" + (t % 2 ? "1!\n" : "0!\n");
    if (t % 3 == 0) text += "b" + std::bitset<16>(t / 3).to_string() + " \"\n";
    if (rng() % 7 == 0)
      text += rng() % 5 ? "b" + std::bitset<8>(rng()).to_string() + " #\n" : "bxxxxxxxx #\n";
    text += std::string(1, "01"[rng() % 2]) + "b" + std::to_string(rng() % 16) + "\n";
  }
  return text;
}

} // namespace

// The trace is read by chunks of 32 KB, on the pool too.
TEST(Threads, QueriesOnATraceReadWhole) {
  auto loaded = vcd::read_text(big_vcd(), Reading::Faithful, vcd::ChunkPlan{1 << 15, 4});
  ASSERT_TRUE(loaded.ok());
  const TracePtr t = share(std::move(loaded.value()));
  ASSERT_EQ(t->max_index(), 29999u);
  const std::vector<Expr> exprs = {
      bin(ExprKind::And, sig(*t, "top.clk"), sig(*t, "top.bit3")),
      bin(ExprKind::Gt, sig(*t, "top.bus"), c_int(100)),
      make_unary(ExprKind::IsX, sig(*t, "top.bus")),
      bin(ExprKind::Eq, bin(ExprKind::BitAnd, sig(*t, "top.count"), c_int(7)), c_int(5)),
  };
  const std::vector<Index> change_indices = {1, 5000, 17777, 29999};
  ask_from_threads(*t, exprs, change_indices, serial_answers(*t, exprs, change_indices));
}

namespace {

// An FST image of 24 signals over 12 blocks of 2,500 time steps, every signal changing in
// every block.
w::Bytes big_fst() {
  constexpr int kSignals = 24, kBlocks = 12, kTimes = 2500;
  w::File f;
  f.hierarchy.scope("top");
  for (int k = 0; k < kSignals; ++k) {
    const uint32_t width = k % 3 ? 1 : 12;
    f.hierarchy.var("s" + std::to_string(k), width);
    f.geometry.push_back(width);
  }
  f.hierarchy.upscope();
  std::mt19937_64 rng(9);
  const auto value = [&](uint32_t width) {
    std::string v;
    for (uint32_t b = 0; b < width; ++b)
      v += "01"[rng() % 2];
    return v;
  };
  for (int b = 0; b < kBlocks; ++b) {
    w::Block blk;
    blk.start = static_cast<uint64_t>(b) * kTimes;
    blk.end = blk.start + kTimes - 1;
    for (uint64_t t = blk.start; t <= blk.end; ++t)
      blk.times.push_back(t);
    for (uint32_t width : f.geometry) {
      blk.frame += value(width);
      std::vector<w::Change> chain;
      for (uint64_t at = 1 + rng() % 8; at < kTimes; at += 1 + rng() % 8)
        chain.push_back({at, value(width)});
      blk.chains.push_back(chain);
    }
    f.blocks.push_back(blk);
  }
  f.end = static_cast<uint64_t>(kBlocks) * kTimes - 1;
  return w::build(f);
}

} // namespace

// Each round opens the file afresh, so that the racing queries are what decodes its columns:
// several callers want the same never-decoded columns at once, and a query needs many of them.
TEST(Threads, QueriesOnALazyFstDecodeEachColumnOnce) {
  const w::Bytes image = big_fst();
  auto reference = fst::open_faithful_bytes(image);
  ASSERT_TRUE(reference.ok()) << reference.error();
  const Trace &r = *reference.value();
  ASSERT_GT(r.max_index(), 25000u);
  const auto exprs_of = [](const Trace &t) {
    Expr many = sig(t, "top.s1");
    for (int k = 2; k < 24; ++k)
      if (k % 3) many = bin(ExprKind::BitXor, many, sig(t, "top.s" + std::to_string(k)));
    return std::vector<Expr>{
        many,
        bin(ExprKind::Gt, sig(t, "top.s0"), sig(t, "top.s3")),
        bin(ExprKind::And, sig(t, "top.s1"), bin(ExprKind::Lt, sig(t, "top.s6"), c_int(900))),
    };
  };
  const std::vector<Index> change_indices = {2499, 2500, 20001};
  for (SignalId id = 0; id < r.id_bound(); ++id)
    r.column(id); // decoded one at a time, by one thread
  const std::vector<Answers> expected = serial_answers(r, exprs_of(r), change_indices);
  for (int round = 0; round < 2; ++round) {
    auto lazy = fst::open_faithful_bytes(image);
    ASSERT_TRUE(lazy.ok());
    ask_from_threads(*lazy.value(), exprs_of(*lazy.value()), change_indices, expected);
  }
}
