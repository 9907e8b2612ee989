// The cost of the store writes alone, as a chunked VCD load makes them on its writing thread:
// 80 M one-byte values over 5,000 columns, 50 random columns per time step (the mix of
// bench/gen_vcd.py), written in index order with set_encoded_filled. Prints CPU time per write.
//
//   g++ -O3 -std=c++20 -Icore bench/store_writes.cpp build/rel/libwavesift_core.a
//       -ltbb -o build/store_writes   (one command)
//   build/store_writes
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "signal/store.hpp"

using namespace wavesift;

namespace {

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main() {
  constexpr size_t kColumns = 5000, kSteps = 1600000, kPerStep = 50;
  struct Write {
    uint32_t id;
    uint8_t value;
  };
  std::mt19937_64 rng(1);
  std::vector<Write> writes(kSteps * kPerStep);
  for (Write &w : writes)
    w = Write{static_cast<uint32_t>(rng() % kColumns), static_cast<uint8_t>(rng() & 1)};

  SignalStore store;
  const double start = thread_seconds();
  for (size_t k = 0; k < writes.size(); ++k)
    store.set_encoded_filled(writes[k].id, k / kPerStep, &writes[k].value, 1);
  const double seconds = thread_seconds() - start;
  std::printf("%zu writes over %zu columns: %.2f s CPU, %.1f ns per write\n", writes.size(),
              kColumns, seconds, seconds * 1e9 / static_cast<double>(writes.size()));
}
