// Loads a VCD file through the core reader, with the chunk size chosen on the command line
// (0: the serial reader), and prints the load time, speed and peak RSS of the process.
//
//   g++ -O3 -std=c++20 -Icore bench/vcd_load.cpp build/rel/libwavesift_core.a
//       -ltbb -licuuc -lz -llz4 -o build/vcd_load   (one command)
//   build/vcd_load bench/data/b1000.vcd exact|faithful [CHUNK_BYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "readers/vcd/chunked.hpp"
#include "trace/records.hpp"

using namespace wavesift;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vcd_load FILE.vcd exact|faithful [CHUNK_BYTES]\n");
    return 2;
  }
  const std::string path = argv[1];
  const Reading reading =
      std::strcmp(argv[2], "faithful") == 0 ? Reading::Faithful : Reading::Exact;
  vcd::ChunkPlan plan;
  if (argc > 3) plan.chunk_bytes = std::strtoull(argv[3], nullptr, 10);

  struct stat st {};
  ::stat(path.c_str(), &st);
  const auto start = std::chrono::steady_clock::now();
  auto r = vcd::read_file(path, reading, plan);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  const TracePtr trace = share(std::move(r.value()));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double mb = static_cast<double>(st.st_size) / 1e6;
  const double peak = static_cast<double>(ru.ru_maxrss) * 1024 / 1e6;
  std::printf("%s %s chunk %zu: %.2f s, %.0f MB/s, peak RSS %.0f MB (%.3f x file), %zu indices\n",
              path.c_str(), argv[2], plan.chunk_bytes, s, mb / s, peak, peak / mb,
              trace->timestamps().size());
}
