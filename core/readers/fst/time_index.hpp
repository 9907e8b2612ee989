#pragma once
// Time to time step for the FST loaders.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace wavesift::fst {

// Index of `time` in an ascending list: the last entry equal to it, else the last one below
// it, else 0. Changes of one signal come in time order, so a remembered position usually
// answers at once.
class TimeIndex {
public:
  explicit TimeIndex(const std::vector<uint64_t> &times) : t_(times) {}

  size_t find(uint64_t time) {
    const size_t n = t_.size();
    size_t lo = 0, hi = n;
    if (hint_ < n && t_[hint_] <= time) {
      // Gallop forward from the last answer.
      size_t step = 1;
      lo = hint_;
      while (lo + step < n && t_[lo + step] <= time) {
        lo += step;
        step <<= 1;
      }
      hi = std::min(lo + step, n);
    }
    const auto it = std::upper_bound(t_.begin() + lo, t_.begin() + hi, time);
    hint_ = it == t_.begin() ? 0 : static_cast<size_t>(it - t_.begin()) - 1;
    return hint_;
  }

private:
  const std::vector<uint64_t> &t_;
  size_t hint_ = 0;
};

} // namespace wavesift::fst
