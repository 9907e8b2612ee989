// Runs a fuzz target, built without libFuzzer, over every file of one folder: the saved inputs
// of tests/data/fuzz-regressions/<target>/. Each must come back from the target (which aborts
// on any outcome it does not accept); a crash fails the test. An empty or missing folder fails
// too, so the test cannot pass by running nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "util/read_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  std::error_code ec;
  for (const fs::directory_entry &entry : fs::directory_iterator(argv[1], ec))
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
      inputs.push_back(entry.path());
  if (ec || inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs to replay%s%s\n", argv[1], ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path &input : inputs) {
    // Named before it runs: a crash ends the process with this as the last line.
    std::printf("%s\n", input.filename().c_str());
    std::fflush(stdout);
    const auto bytes = wavesift::read_file(input.string());
    if (!bytes.ok()) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(bytes.value().data(), bytes.value().size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
