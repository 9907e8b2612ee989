#pragma once
// A loaded trace as every query sees it: read-only, shareable between threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signal/store.hpp"
#include "trace/name_table.hpp"
#include "trace/timescale.hpp"

namespace wavesift {

class Trace {
public:
  virtual ~Trace() = default;

  // Signal names (with their ids and widths) and scopes; queries that visit every signal use
  // its ids in name order instead of a lookup per name.
  virtual const NameTable &names() const = 0;
  virtual const std::vector<uint64_t> &timestamps() const = 0;
  // signal_width() of a name the trace does not hold: 0 for VCD, 1 for every other format.
  virtual uint32_t unknown_width() const = 0;
  // The value column of a signal id, for queries that read values (through peek_column or a
  // ColumnCursor); null for an id without one. A trace may build a column on its first use,
  // safely from several threads; the column then lives as long as the trace.
  virtual const Column *column(SignalId id) const = 0;
  // One past the highest signal id that may have a column.
  virtual size_t id_bound() const = 0;
  // Readies the columns of these ids before a query reads them all (e.g. builds them on every
  // core at once); a hint only, for traces that build columns lazily.
  virtual void prepare_columns(const std::vector<SignalId> &ids) const { (void)ids; }
  // The unit of the timestamps, when the reader knows it.
  virtual std::optional<Timescale> timescale() const = 0;

  std::optional<SignalId> signal_id(std::string_view name) const {
    const auto entry = names().find_signal(name);
    if (!entry || names().ids()[*entry] == kNoSignal) return std::nullopt;
    return names().ids()[*entry];
  }
  uint32_t signal_width(std::string_view name) const {
    const auto entry = names().find_signal(name);
    return entry ? names().width(*entry) : unknown_width();
  }
  // Number of indices minus one; 0 also for a trace without indices.
  Index max_index() const {
    const auto &t = timestamps();
    return t.empty() ? 0 : t.size() - 1;
  }
  uint64_t timestamp(Index i) const {
    const auto &t = timestamps();
    return i < t.size() ? t[i] : 0;
  }
  SignalValue signal_value(std::string_view name, Index i) const {
    const auto id = signal_id(name);
    return id ? signal_value_by_id(*id, i) : SignalValue();
  }
  std::vector<SignalValue> signal_values_range(std::string_view name, Index start, Index end) const;
  SignalValue signal_value_by_id(SignalId id, Index i) const { return to_value(peek(id, i)); }
  // The value viewed in place; the view lives as long as the trace.
  ValueView peek(SignalId id, Index i) const { return peek_column(column(id), i); }
};

using TracePtr = std::shared_ptr<const Trace>;

} // namespace wavesift
