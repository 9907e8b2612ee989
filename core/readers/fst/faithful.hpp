#pragma once
// The faithful reading's rules for FST: the common naming rule, every value at its declared
// width (wide, four-state, real, string), enumeration tables applied, the first block's values
// at the first time step, equal consecutive times as one step, and the file's time unit.
// The lazy trace (lazy_trace.hpp) applies them signal by signal.
#include <cstdint>
#include <string>
#include <vector>

#include "readers/fst/reader.hpp"
#include "signal/digits.hpp"
#include "signal/store.hpp"
#include "trace/name_table.hpp"
#include "util/string_map.hpp"

namespace wavesift::fst {

// Value digits to literal, from an enumeration-table attribute.
using EnumTable = StringMap<std::string>;

struct FaithfulSignal {
  uint32_t handle = 0;
  uint32_t width = 0;
  int enum_table = -1; // index into FaithfulHierarchy::enum_tables, -1 without one
};

// What the hierarchy gives: names (without ranges), scopes, ids and widths, and per id the
// handle whose values it reads.
struct FaithfulHierarchy {
  NameTable names;
  std::vector<FaithfulSignal> signals; // per id
  std::vector<EnumTable> enum_tables;

  const EnumTable *table_of(const FaithfulSignal &s) const {
    return s.enum_table >= 0 ? &enum_tables[static_cast<size_t>(s.enum_table)] : nullptr;
  }
};

// Walks the hierarchy; fails with the reader's error text.
Result<FaithfulHierarchy> read_faithful_hierarchy(const Reader &reader);

// The time steps: the time table with equal neighbours (every block boundary repeats a time)
// merged into one step.
struct FaithfulSteps {
  std::vector<uint64_t> timestamps;
  std::vector<size_t> repeats; // positions in the time table equal to the one before

  explicit FaithfulSteps(std::vector<uint64_t> table);
};

// Table position to step for positions that never go back (one signal's changes in order).
class StepCursor {
public:
  explicit StepCursor(const FaithfulSteps &steps) : repeats_(steps.repeats) {}
  size_t step(size_t position) {
    while (next_ < repeats_.size() && repeats_[next_] <= position)
      ++next_;
    return position - next_;
  }

private:
  const std::vector<size_t> &repeats_;
  size_t next_ = 0;
};

// Values at their declared width, without allocating per value. A view lives until the next
// call.
class FaithfulConverter {
public:
  ValueView view(const Value &v, const FaithfulSignal &s, const EnumTable *table) {
    // Most values are two-state and fit a word: decided here, without a call.
    if (v.kind == Value::Kind::Bits && v.size <= 64 && !table)
      return ValueView::of_int(v.low_bits());
    return view_other(v, s, table);
  }

private:
  ValueView view_other(const Value &v, const FaithfulSignal &s, const EnumTable *table);
  ValueView text(std::string_view bytes);
  ValueView wide_bits(const Value &v);
  std::string_view digits_of(const Value &v);

  DigitDecoder digits_;
  std::string text_, scratch_;
  std::vector<uint64_t> words_;
};

} // namespace wavesift::fst
