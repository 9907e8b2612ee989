// Opens an FST file lazily and decodes every signal's column on every core (prepare_columns,
// what a query over all signals does), then prints the wall time and the runs stored.
//
//   g++ -O3 -std=c++20 -Icore bench/fst_every_signal.cpp build/rel/libwavesift_core.a
//       -ltbb -licuuc -lz -llz4 -o build/fst_every_signal   (one command)
//   build/fst_every_signal bench/data/r643.fst
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "readers/fst/fst.hpp"
#include "trace/trace.hpp"

using namespace wavesift;

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fst_every_signal FILE.fst\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto opened = fst::open_faithful(argv[1]);
  if (!opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  const TracePtr trace = opened.value();
  std::vector<SignalId> ids(trace->id_bound());
  std::iota(ids.begin(), ids.end(), SignalId{0});
  trace->prepare_columns(ids);
  size_t runs = 0;
  for (const SignalId id : ids)
    if (const Column *c = trace->column(id)) runs += c->records;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: every signal in %.3f s, %zu signals, %zu runs\n", argv[1], s, ids.size(), runs);
}
