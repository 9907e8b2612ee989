// Search speed in CPU time, for a machine shared with other work: wall-clock figures move with
// the load, the CPU time a query takes much less. Builds traces in memory with the change rates
// of bench/search_bench.py (clk every index, a in 30% of the steps, b in 40%) and sparser ones,
// then times find, parallel_find and parallel_count, best of N, checking they agree.
//
// Build against a Release core library (commands in bench/RESULTS.md):
//   g++ -O2 -std=c++20 -Icore bench/run_search_bench.cpp build/release/libwavesift_core.a \
//       -ltbb -lz -licuuc -llz4 -o build/run_search_bench
//   build/run_search_bench [steps] [repeats]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "eval/find.hpp"
#include "trace/records.hpp"

using namespace wavesift;

namespace {

// Signals: 0 clk (every index), 1 a (one bit), 2 b (eight bits).
TracePtr make_trace(uint64_t steps, double a_rate, double b_rate) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  TraceData d;
  d.timestamps.reserve(steps);
  for (uint64_t t = 0; t < steps; ++t) {
    d.timestamps.push_back(5 * t);
    if (t) d.store.forward_fill(t);
    d.store.set(0, t, SignalValue::of_int(t & 1));
    if (t == 0 || u(rng) < a_rate) d.store.set(1, t, SignalValue::of_int(rng() & 1));
    if (t == 0 || u(rng) < b_rate) d.store.set(2, t, SignalValue::of_int(rng() & 0xFF));
  }
  return share(std::move(d));
}

double cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto s = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

struct Timing {
  double wall = 1e300, cpu = 1e300;
};

Timing best_of(int repeats, const std::function<void()> &run) {
  Timing best;
  for (int k = 0; k < repeats; ++k) {
    const double c0 = cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    run();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu_seconds() - c0);
  }
  return best;
}

void report(const char *what, uint64_t n, const Timing &t) {
  std::printf("  %-26s wall %8.2f ms %7.0f M/s   cpu %8.2f ms %7.0f M/cpu-s\n", what, t.wall * 1e3,
              n / t.wall / 1e6, t.cpu * 1e3, n / t.cpu / 1e6);
}

void run_queries(const char *name, const TracePtr &trace, int repeats) {
  const uint64_t n = trace->max_index() + 1;
  const Expr a = make_signal(1), b = make_signal(2), clk = make_signal(0);
  const Expr expr =
      make_binary(ExprKind::And, make_binary(ExprKind::Eq, a, make_const(SignalValue::of_int(1))),
                  make_binary(ExprKind::Gt, b, make_const(SignalValue::of_int(3))));
  const Expr with_clk = make_binary(ExprKind::And, expr, clk);
  std::printf("%s: %llu indices\n", name, static_cast<unsigned long long>(n));
  for (const auto &[label, e] :
       {std::pair{"(a == 1) && (b > 3)", expr}, std::pair{"... && clk", with_clk}}) {
    size_t count = 0, found = 0, pfound = 0;
    std::printf(" %s\n", label);
    report("find", n, best_of(repeats, [&] { found = find(*trace, e).size(); }));
    report("parallel_find", n, best_of(repeats, [&] { pfound = parallel_find(*trace, e).size(); }));
    report("parallel_count", n, best_of(repeats, [&] { count = parallel_count(*trace, e); }));
    if (count != found || pfound != found) {
      std::printf("MISMATCH: find %zu, parallel_find %zu, parallel_count %zu\n", found, pfound,
                  count);
      std::exit(1);
    }
    std::printf("  matches %zu\n", count);
  }
}

} // namespace

int main(int argc, char **argv) {
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  run_queries("dense (a 30%, b 40% of steps)", make_trace(steps, 0.3, 0.4), repeats);
  for (const double rate : {1e-2, 1e-3, 1e-4, 1e-5}) {
    const std::string name = "sparse (a, b in " + std::to_string(rate * 100) + "% of steps)";
    run_queries(name.c_str(), make_trace(steps, rate, rate), repeats);
  }
}
