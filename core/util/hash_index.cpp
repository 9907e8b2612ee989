/*
 * Keeps the slot table at most half full by doubling it (starting at 16) before an insert would
 * pass half, then re-placing every used slot by linear probing.
 */
#include "util/hash_index.hpp"

#include <stdexcept>

namespace wavesift {

void HashIndex::insert(uint64_t hash, uint32_t position) {
  if (position >= (uint32_t{1} << 31)) throw std::length_error("HashIndex: too many keys");
  if (2 * (count_ + 1) > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot &s : old)
      if (s.used) place(s);
  }
  place(Slot{tag_of(hash), position, 1});
  ++count_;
}

void HashIndex::place(Slot s) {
  size_t k = s.tag & mask();
  while (slots_[k].used)
    k = (k + 1) & mask();
  slots_[k] = s;
}

} // namespace wavesift
