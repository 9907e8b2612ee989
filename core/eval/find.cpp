#include "eval/find.hpp"

#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_reduce.h>

#include "eval/parallel.hpp"

namespace wavesift {
namespace {

// Pieces of at least this many indices: each piece positions its scanner's readers once.
constexpr uint64_t kGrain = 1 << 14;

// One scanner per worker, reused by every piece it takes: its buffers are allocated once.
// While a scanner is being made (a lazily built trace readies its columns on the pool) the
// worker may take another piece; that piece makes a scanner of its own, finishes with it, and
// it is dropped when the first one is stored. Once made, a scanner waits on nothing, so no
// piece ever finds it in the middle of a scan.
class ScannerPerThread {
public:
  ScannerPerThread(const Trace &trace, const Program &program) : trace_(trace), program_(program) {}
  RunScanner &local() {
    std::unique_ptr<RunScanner> &s = scanners_.local();
    if (!s) s = std::make_unique<RunScanner>(trace_, program_);
    return *s;
  }

private:
  const Trace &trace_;
  const Program &program_;
  tbb::enumerable_thread_specific<std::unique_ptr<RunScanner>> scanners_;
};

uint64_t search_end(const Trace &trace) {
  return static_cast<uint64_t>(trace.max_index()) + 1;
}

void append_range(std::vector<Index> &out, uint64_t first, uint64_t end) {
  for (uint64_t i = first; i < end; ++i)
    out.push_back(i);
}

} // namespace

std::vector<Index> find(const Trace &trace, const Expr &expr) {
  const Program program = Program::compile(*expr);
  std::vector<Index> out;
  scan_matches(trace, program, 0, search_end(trace),
               [&](uint64_t first, uint64_t end) { append_range(out, first, end); });
  return out;
}

std::vector<Index> parallel_find(const Trace &trace, const Expr &expr) {
  const Program program = Program::compile(*expr);
  ScannerPerThread scanners(trace, program);
  return parallel_collect<Index>(
      search_end(trace), kGrain, [&](uint64_t begin, uint64_t end, std::vector<Index> &out) {
        scan_matches(scanners.local(), begin, end,
                     [&](uint64_t first, uint64_t stop) { append_range(out, first, stop); });
      });
}

size_t parallel_count(const Trace &trace, const Expr &expr) {
  const Program program = Program::compile(*expr);
  ScannerPerThread scanners(trace, program);
  using Range = tbb::blocked_range<uint64_t>;
  return tbb::parallel_reduce(
      Range(0, search_end(trace), kGrain), size_t{0},
      [&](const Range &r, size_t count) {
        return count + count_matches(scanners.local(), r.begin(), r.end());
      },
      [](size_t a, size_t b) { return a + b; });
}

} // namespace wavesift
