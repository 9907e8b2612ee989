/*
 * Compiles the expression once and splits the words among workers with tbb::parallel_for; each
 * piece scans only its own indices with a scanner it makes itself and ORs every true stretch into
 * the shared words.
 */
#include "eval/mask.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "eval/find.hpp"

namespace wavesift {
namespace {

// Pieces of whole words, so that no two workers write the same word; each piece positions its
// own cursors once.
constexpr uint64_t kGrainWords = 1 << 8;

// Example: first 60 and end 70 set bits 60..63 of word 0, then bits 0..5 of word 1. A full word is
// written as all ones because a shift by 64 is undefined.
void set_bits(std::vector<uint64_t> &words, uint64_t first, uint64_t end) {
  while (first < end) {
    const uint64_t word = first / 64, bit = first % 64;
    const uint64_t take = std::min<uint64_t>(64 - bit, end - first);
    const uint64_t ones = take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1) << bit;
    words[word] |= ones;
    first += take;
  }
}

} // namespace

std::vector<uint64_t> truth_mask(const Trace &trace, const Expr &expr) {
  const uint64_t indices = trace.timestamps().size();
  std::vector<uint64_t> words((indices + 63) / 64, 0);
  if (indices == 0) return words;
  const Program program = Program::compile(*expr);
  using Range = tbb::blocked_range<uint64_t>;
  tbb::parallel_for(Range(0, words.size(), kGrainWords), [&](const Range &r) {
    // The last piece stops at the index count, so the upper bits of its final word stay clear.
    const uint64_t begin = r.begin() * 64, end = std::min(indices, r.end() * 64);
    scan_matches(trace, program, begin, end,
                 [&](uint64_t first, uint64_t stop) { set_bits(words, first, stop); });
  });
  return words;
}

} // namespace wavesift
