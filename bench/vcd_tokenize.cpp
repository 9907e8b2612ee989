// The speed limit of one core over a VCD file: reads it as the reader does (large reads), splits
// every line, takes its first character and the identifier code after a vector's space, and
// folds them into a checksum so that nothing can be optimised away. No lookups, no store.
//
//   g++ -O3 -std=c++20 bench/vcd_tokenize.cpp -o build/vcd_tokenize
//   build/vcd_tokenize bench/data/b1000.vcd
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

uint64_t fold_line(std::string_view line, uint64_t sum) {
  if (line.empty()) return sum;
  std::string_view code = line.substr(1);
  if (line[0] == 'b' || line[0] == 'r') {
    const size_t space = line.find(' ');
    if (space != std::string_view::npos) code = line.substr(space + 1);
  }
  uint64_t key = 0;
  std::memcpy(&key, code.data(), code.size() < 8 ? code.size() : 8);
  return sum * 31 + (key ^ static_cast<unsigned char>(line[0]));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vcd_tokenize FILE.vcd\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> buffer(1 << 20);
  size_t carry = 0, bytes = 0, lines = 0;
  uint64_t sum = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + carry, buffer.size() - carry);
    if (n <= 0) break;
    bytes += static_cast<size_t>(n);
    const char *p = buffer.data(), *end = p + carry + n;
    for (const char *nl; (nl = static_cast<const char *>(std::memchr(p, '\n', end - p)));
         p = nl + 1) {
      sum = fold_line(std::string_view(p, nl - p), sum);
      ++lines;
    }
    carry = static_cast<size_t>(end - p);
    std::memmove(buffer.data(), p, carry);
  }
  ::close(fd);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu bytes, %zu lines in %.3f s: %.0f MB/s (checksum %llx)\n", bytes, lines, s,
              bytes / 1e6 / s, static_cast<unsigned long long>(sum));
}
