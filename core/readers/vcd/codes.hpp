#pragma once
// Identifier code to signal id, for the VCD reader's hot loop.
//
// Nearly every value line looks its code up. Codes of one or two printable characters (what
// writers hand out to the first 8,930 signals) index a small dense table directly. Other short
// codes (up to seven bytes, which covers 94^7 signals) live inline in one flat open-addressing
// table: one probe, usually one cache miss. Longer codes fall back to a string map.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "signal/store.hpp"
#include "util/string_map.hpp"

namespace wavesift::vcd {

class CodeTable {
public:
  const SignalId *find(std::string_view code) const {
    if (const size_t d = dense_slot(code); d != kNotDense) {
      if (dense_.empty() || dense_[d] == kAbsent) return nullptr;
      return &dense_[d];
    }
    if (code.size() > 7) return find_in(long_codes_, code);
    if (slots_.empty()) return nullptr;
    const uint64_t key = pack(code);
    for (size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot &s = slots_[i];
      if (s.key == key) return &s.id;
      if (s.key == 0) return nullptr;
    }
  }

  // Number of codes; it only grows, so a reader can tell whether codes were added meanwhile.
  size_t size() const { return dense_used_ + used_ + long_codes_.size(); }

  // Adds the code unless present; returns its id.
  SignalId insert(std::string_view code, SignalId id) {
    if (const SignalId *known = find(code)) return *known;
    if (const size_t d = dense_slot(code); d != kNotDense) {
      if (dense_.empty()) dense_.assign(kDenseSlots, kAbsent);
      dense_[d] = id;
      ++dense_used_;
      return id;
    }
    if (code.size() > 7) {
      long_codes_.emplace(std::string(code), id);
      return id;
    }
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(pack(code), id);
    ++used_;
    return id;
  }

private:
  struct Slot {
    uint64_t key = 0; // 0: empty (a packed key always has its length byte set)
    SignalId id = 0;
  };

  static constexpr size_t kPrintable = 94; // '!' to '~'
  static constexpr size_t kDenseSlots = kPrintable + kPrintable * kPrintable;
  static constexpr size_t kNotDense = SIZE_MAX;
  static constexpr SignalId kAbsent = SIZE_MAX;

  // Slot of a code of one or two printable characters in the dense table; kNotDense otherwise.
  static size_t dense_slot(std::string_view code) {
    const auto digit = [](char c) {
      return static_cast<size_t>(static_cast<unsigned char>(c) - 33u);
    };
    if (code.size() == 1) return digit(code[0]) < kPrintable ? digit(code[0]) : kNotDense;
    if (code.size() != 2 || digit(code[0]) >= kPrintable || digit(code[1]) >= kPrintable)
      return kNotDense;
    return kPrintable + digit(code[0]) * kPrintable + digit(code[1]);
  }

  // The code's bytes and its length in one word. Two overlapping loads rather than a copy of a
  // variable length, which would stall the load of the word that follows it.
  static uint64_t pack(std::string_view code) {
    const char *p = code.data();
    const size_t n = code.size();
    uint64_t key = 0;
    if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      key = lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
    } else if (n >= 2) {
      uint16_t lo, hi;
      std::memcpy(&lo, p, 2);
      std::memcpy(&hi, p + n - 2, 2);
      key = lo | (static_cast<uint64_t>(hi) << (8 * (n - 2)));
    } else if (n == 1) {
      key = static_cast<unsigned char>(p[0]);
    }
    return key | (static_cast<uint64_t>(n + 1) << 56);
  }
  static size_t hash(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<size_t>(key);
  }
  void place(uint64_t key, SignalId id) {
    size_t i = hash(key) & mask_;
    while (slots_[i].key != 0)
      i = (i + 1) & mask_;
    slots_[i] = Slot{key, id};
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot &s : old)
      if (s.key) place(s.key, s.id);
  }

  std::vector<SignalId> dense_; // kDenseSlots entries once a dense code is added
  size_t dense_used_ = 0;
  std::vector<Slot> slots_;
  size_t mask_ = 0, used_ = 0;
  StringMap<SignalId> long_codes_;
};

} // namespace wavesift::vcd
