// The run reader of the run scan against the cursor every other query reads columns with,
// and the run scan on a trace that builds its columns on first use.
#include <gtest/gtest.h>
#include <random>

#include "eval/clocked.hpp"
#include "eval/column_runs.hpp"
#include "eval/find.hpp"
#include "trace/records.hpp"

using namespace wavesift;

namespace {

SignalValue some_value(std::mt19937_64 &rng) {
  switch (rng() % 6) {
  case 0:
    return SignalValue();
  case 1:
    return SignalValue::of_int(rng()); // not one byte in the store
  case 2:
    return SignalValue::of_real(0.5);
  default:
    return SignalValue::of_int(rng() % 3);
  }
}

// What the reader should report for a value.
RunValue expected_run_value(const ValueView &v) {
  if (v.tag == Tag::Int) return {v.num, true, true};
  if (v.tag == Tag::NoValue) return {};
  return {0, false, false};
}

} // namespace

// Runs as the cursor sees them: every value, clipped to the column's length, NoValue after;
// seeks forwards, backwards and past the end; columns with and without records.
TEST(SearchColumnRuns, MatchesTheCursor) {
  for (uint64_t seed = 0; seed < 60; ++seed) {
    std::mt19937_64 rng(seed);
    SignalStore store;
    const uint64_t n = seed % 6 == 0 ? 1 : rng() % 3000;
    const uint64_t gap = 1 + rng() % 40;
    const uint64_t fill_until = seed % 3 == 0 ? n / 2 : n; // the column stops growing there
    for (uint64_t i = 0; i < n; ++i) {
      if (i && i < fill_until) store.forward_fill(i);
      if (i == 0 || rng() % gap == 0) store.set(0, i, some_value(rng));
    }
    store.seal();
    const Column *column = seed % 10 == 5 ? nullptr : store.column(0);
    ColumnRuns runs(column);
    ColumnCursor cursor(column);
    for (int probe = 0; probe < 200; ++probe) {
      const uint64_t p = probe % 50 == 49 ? UINT64_MAX - 1 : rng() % (n + 10);
      runs.seek(p);
      const uint64_t start = runs.start(), end = runs.end();
      ASSERT_LE(start, p) << seed;
      ASSERT_LT(p, end) << seed;
      const ValueView v = cursor.at(p);
      const RunValue got = runs.value(), want = expected_run_value(v);
      ASSERT_EQ(got.known, want.known) << seed << " at " << p;
      ASSERT_EQ(got.numeric, want.numeric) << seed << " at " << p;
      if (got.known) {
        ASSERT_EQ(got.number, want.number) << seed << " at " << p;
      }
      // The whole run holds that value, and the next index starts another run.
      if (end != UINT64_MAX) {
        ASSERT_TRUE(values_equal(cursor.at(end - 1), v)) << seed;
        runs.next();
        ASSERT_EQ(runs.start(), end) << seed;
      }
      if (start > 0) {
        ASSERT_TRUE(values_equal(cursor.at(start), v)) << seed;
      }
    }
  }
}

// The clocked view builds each column on first use, on the worker pool, while the parallel
// searches are already running there. Long enough for several pieces per worker.
TEST(SearchClockedView, SearchesMatchPerIndexEvaluation) {
  std::mt19937_64 rng(11);
  TraceData d;
  const Index n = 120000;
  for (Index i = 0; i < n; ++i) {
    d.timestamps.push_back(i);
    if (i) d.store.forward_fill(i);
    d.store.set(0, i, SignalValue::of_int(i % 2)); // the clock
    if (rng() % 3 == 0) d.store.set(1, i, SignalValue::of_int(rng() % 4));
    if (rng() % 500 == 0) d.store.set(2, i, SignalValue::of_int(rng() % 2));
  }
  const TracePtr view = clocked_view(share(std::move(d)), 0, Edge::Rising);
  const Expr e = make_binary(
      ExprKind::And, make_binary(ExprKind::Gt, make_signal(1), make_rel_eval(make_signal(1), -1)),
      make_unary(ExprKind::Not, make_signal(2)));
  std::vector<Index> expected;
  for (Index k = 0; k <= view->max_index(); ++k)
    if (eval_bool(*view, e, k)) expected.push_back(k);
  EXPECT_EQ(parallel_count(*view, e), expected.size());
  EXPECT_EQ(parallel_find(*view, e), expected);
  EXPECT_EQ(find(*view, e), expected);
}
