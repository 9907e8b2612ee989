#pragma once
// An open-addressing set of 32-bit positions into a table the caller keeps, found by a hash and
// an equality test the caller supplies: the keys stay in the caller's compact storage instead
// of being copied into the index. 8 bytes a slot, at most half of the slots used.
#include <cstdint>
#include <optional>
#include <vector>

namespace wavesift {

class HashIndex {
public:
  // The position whose key matches(position) says is the one hashed to `hash`.
  template <class Matches> std::optional<uint32_t> find(uint64_t hash, Matches &&matches) const {
    if (slots_.empty()) return std::nullopt;
    const uint32_t tag = static_cast<uint32_t>(hash);
    for (size_t k = tag & mask(); slots_[k].used; k = (k + 1) & mask())
      if (slots_[k].tag == tag && matches(slots_[k].position)) return slots_[k].position;
    return std::nullopt;
  }
  // Adds a position whose key is not in the index yet.
  void insert(uint64_t hash, uint32_t position);

private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t position : 31 = 0;
    uint32_t used : 1 = 0;
  };
  size_t mask() const { return slots_.size() - 1; }
  void place(Slot s);

  std::vector<Slot> slots_; // a power of two in size
  size_t count_ = 0;
};

} // namespace wavesift
