// Runs the lanes design and writes its VCD until the file reaches the size asked for.
//
// usage: lanes BYTES OUT.vcd
#include "Vlanes.h"
#include "verilated.h"
#include "verilated_vcd_c.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BYTES OUT.vcd\n", argv[0]);
    return 2;
  }
  const std::uintmax_t target = std::strtoull(argv[1], nullptr, 10);
  const char *out = argv[2];
  auto context = std::make_unique<VerilatedContext>();
  context->traceEverOn(true);
  auto top = std::make_unique<Vlanes>(context.get());
  auto vcd = std::make_unique<VerilatedVcdC>();
  top->trace(vcd.get(), 99);
  vcd->open(out);

  constexpr std::uint64_t kHalfPeriod = 5;
  constexpr std::uint64_t kResetCycles = 4;
  // Checking the file's size costs a flush; every 256 cycles (under 1 MB of VCD) is close enough.
  constexpr std::uint64_t kCheckEvery = 256;
  std::uint64_t time = 0, cycles = 0;
  std::uintmax_t size = 0, next_report = target / 10;
  top->rst_n = 0;
  for (;; ++cycles) {
    if (cycles == kResetCycles) top->rst_n = 1;
    top->clk = 1;
    top->eval();
    vcd->dump(time);
    time += kHalfPeriod;
    top->clk = 0;
    top->eval();
    vcd->dump(time);
    time += kHalfPeriod;
    if (cycles % kCheckEvery != 0) continue;
    vcd->flush();
    size = std::filesystem::file_size(out);
    if (size >= target) break;
    if (size >= next_report) {
      std::printf("  %s: %.0f MB, %llu cycles\n", out, size / 1e6,
                  static_cast<unsigned long long>(cycles));
      std::fflush(stdout);
      next_report += target / 10;
    }
  }
  vcd->close();
  top->final();
  std::printf("  %s: %.0f MB, %llu cycles\n", out, std::filesystem::file_size(out) / 1e6,
              static_cast<unsigned long long>(cycles));
  return 0;
}
