/*
 * Gives Trace its generic range read and wraps a finished TraceData in a shared, read-only Trace
 * whose accessors forward to the record.
 */
#include "trace/trace.hpp"

#include "trace/records.hpp"

namespace wavesift {

std::vector<SignalValue> Trace::signal_values_range(std::string_view name, Index start,
                                                    Index end) const {
  std::vector<SignalValue> out;
  if (end <= start) return out;
  out.reserve(end - start);
  const auto id = signal_id(name);
  // The id is looked up once for the whole range; a name with no id gives the cursor a null
  // column.
  ColumnCursor cursor(id ? column(*id) : nullptr);
  for (Index i = start; i < end; ++i)
    out.push_back(to_value(cursor.at(i)));
  return out;
}

namespace {

class RecordTrace final : public Trace {
public:
  // Sealing in the constructor means the store is sealed before share() hands the trace out.
  explicit RecordTrace(TraceData r) : r_(std::move(r)) { r_.store.seal(); }
  const NameTable &names() const override { return r_.names; }
  uint32_t unknown_width() const override { return r_.unknown_width; }
  const std::vector<uint64_t> &timestamps() const override { return r_.timestamps; }
  const Column *column(SignalId id) const override { return r_.store.column(id); }
  size_t id_bound() const override { return r_.store.id_bound(); }
  std::optional<Timescale> timescale() const override { return r_.timescale; }

private:
  TraceData r_;
};

} // namespace

TracePtr share(TraceData record) {
  return std::make_shared<RecordTrace>(std::move(record));
}

} // namespace wavesift
