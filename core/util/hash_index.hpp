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
    const uint32_t tag = tag_of(hash);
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
  // The hash's bits mixed (the splitmix64 finalizer), so that hashes that differ in a regular
  // way (a polynomial's, of keys differing only in a number) still spread over the slots.
  static uint32_t tag_of(uint64_t h) {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h ^ (h >> 31));
  }
  void place(Slot s);

  std::vector<Slot> slots_; // a power of two in size
  size_t count_ = 0;
};

} // namespace wavesift
