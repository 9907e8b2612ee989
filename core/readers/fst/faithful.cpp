// The faithful reading of FST: the common naming rule, every value at its declared width
// (wide, four-state, real, string), enumeration tables applied, the first block's values at
// the first time step, equal consecutive times as one step, and the file's time unit.
#include <cstring>
#include <unordered_map>

#include "readers/fst/fst.hpp"
#include "readers/fst/time_index.hpp"
#include "signal/digits.hpp"
#include "trace/naming.hpp"
#include "util/string_map.hpp"
#include "util/utf8.hpp"

namespace wavesift::fst {
namespace {

constexpr SignalId kUnmapped = SIZE_MAX;
constexpr uint8_t kRealTypes[] = {3, 4, 20, 29}; // real, real parameter, realtime, shortreal
constexpr uint8_t kStringType = 21;

struct Signal {
  uint32_t width = 0;
  int enum_table = -1; // index into the tables, -1 without one
};

// "name count literal1 .. literalN value1 .. valueN": value digits to literal.
using EnumTable = StringMap<std::string>;

EnumTable parse_enum_table(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t space = text.find(' ', start);
    parts.push_back(text.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  EnumTable table;
  const auto count = parts.size() >= 2 ? parse_u64_decimal(parts[1]) : std::nullopt;
  if (!count || parts.size() - 2 != 2 * *count) return table; // the reader checked the form
  for (size_t k = 0; k < *count; ++k)
    table.emplace(std::string(parts[2 + *count + k]), std::string(parts[2 + k]));
  return table;
}

class Builder {
public:
  void entry(const HierarchyEntry &e) {
    switch (e.kind) {
    case EntryKind::Scope:
      stack_lengths_.push_back(path_.size());
      if (!path_.empty()) path_ += '.';
      path_ += e.name;
      if (!path_.empty() && scope_set_.emplace(path_, true).second) t_.scopes.push_back(path_);
      break;
    case EntryKind::UpScope:
      if (!stack_lengths_.empty()) {
        path_.resize(stack_lengths_.back());
        stack_lengths_.pop_back();
      }
      break;
    case EntryKind::Var:
      var(e);
      pending_table_ = -1;
      break;
    case EntryKind::AttributeBegin:
      attribute(e);
      break;
    case EntryKind::AttributeEnd:
      break;
    }
  }

  SignalId id_of_handle(uint32_t handle) const {
    const auto it = by_handle_.find(handle);
    return it == by_handle_.end() ? kUnmapped : it->second;
  }
  const Signal &signal(SignalId id) const { return signals_[id]; }
  const EnumTable &table(int k) const { return tables_[static_cast<size_t>(k)]; }
  TraceData &record() { return t_; }

private:
  void attribute(const HierarchyEntry &e) {
    if (e.type != static_cast<uint8_t>(AttributeType::Misc) ||
        e.subtype != static_cast<uint8_t>(MiscType::EnumTable))
      return;
    if (!e.name.empty()) {
      // A table's definition, known afterwards by its argument.
      table_ids_[e.arg] = static_cast<int>(tables_.size());
      tables_.push_back(parse_enum_table(e.name));
      return;
    }
    // A reference to a table: it applies to the variable that follows.
    const auto it = table_ids_.find(e.arg);
    pending_table_ = it == table_ids_.end() ? -1 : it->second;
  }

  void var(const HierarchyEntry &e) {
    std::string full = path_;
    if (!full.empty()) full += '.';
    full += signal_reference(e.name);
    if (t_.name_to_id.count(full)) return; // the first declaration of a name holds it
    uint32_t width = e.length;
    for (const uint8_t real : kRealTypes)
      if (e.type == real) width = 64;
    if (e.type == kStringType) width = 0;
    SignalId id = id_of_handle(e.handle);
    if (id == kUnmapped) {
      id = signals_.size();
      by_handle_.emplace(e.handle, id);
      signals_.push_back(Signal{width, pending_table_});
    }
    t_.signal_names.push_back(full);
    t_.widths.emplace(full, width);
    t_.name_to_id.emplace(std::move(full), id);
  }

  TraceData t_;
  std::string path_;
  std::vector<size_t> stack_lengths_;
  StringMap<bool> scope_set_;
  std::unordered_map<uint32_t, SignalId> by_handle_;
  std::vector<Signal> signals_;
  std::vector<EnumTable> tables_;
  std::unordered_map<uint64_t, int> table_ids_;
  int pending_table_ = -1;
};

// Values at their declared width, without allocating per value.
class Converter {
public:
  ValueView view(const Value &v, const Signal &s, const EnumTable *table) {
    if (v.kind == Value::Kind::Real) {
      ValueView out;
      out.tag = Tag::Real;
      out.real = v.real;
      return out;
    }
    if (v.kind == Value::Kind::Text) return text(v.bytes());
    if (table) {
      const auto it = table->find(digits_of(v));
      if (it != table->end()) return text(it->second);
    }
    if (v.kind == Value::Kind::Bits) return bits(v);
    return digits_.decode(v.bytes(), s.width);
  }

private:
  ValueView text(std::string_view bytes) {
    text_.clear();
    append_lossy_utf8(text_, bytes);
    ValueView out;
    out.tag = Tag::Text;
    out.data = reinterpret_cast<const uint8_t *>(text_.data());
    out.size = static_cast<uint32_t>(text_.size());
    return out;
  }

  // Packed two-state bits, most significant first, as Int or as Wide words.
  ValueView bits(const Value &v) {
    if (v.size <= 64) return ValueView::of_int(v.low_bits());
    const size_t words = (v.size + 63) / 64;
    words_.assign(words, 0);
    for (size_t k = 0; k < v.size; ++k) {
      const size_t from_top = k;                // bit position in the packed bytes
      const size_t bit = v.size - 1 - from_top; // its significance
      if (v.data[from_top / 8] & (0x80 >> (from_top % 8))) words_[bit / 64] |= 1ull << (bit % 64);
    }
    ValueView out;
    out.tag = Tag::Wide;
    out.size = static_cast<uint32_t>(words);
    out.data = reinterpret_cast<const uint8_t *>(words_.data());
    return out;
  }

  // The value as the digit text an enumeration table lists.
  std::string_view digits_of(const Value &v) {
    if (v.kind != Value::Kind::Bits) return v.bytes();
    scratch_.resize(v.size);
    for (size_t k = 0; k < v.size; ++k)
      scratch_[k] = (v.data[k / 8] & (0x80 >> (k % 8))) ? '1' : '0';
    return scratch_;
  }

  DigitDecoder digits_;
  std::string text_, scratch_;
  std::vector<uint64_t> words_;
};

} // namespace

Result<TraceData> load_faithful(Result<Reader> opened) {
  if (!opened.ok()) return Error{"FST open: " + opened.error()};
  Reader &reader = opened.value();
  Builder builder;
  if (Status s = reader.walk_hierarchy([&](const HierarchyEntry &e) { builder.entry(e); }); !s.ok())
    return Error{"FST hierarchy: " + s.text()};

  TraceData &t = builder.record();
  t.timescale = timescale_from_exponent(reader.header().timescale_exponent);
  // Equal neighbours in the table (every block boundary repeats a time) are one step.
  const std::vector<uint64_t> table =
      reader.time_table() ? *reader.time_table() : std::vector<uint64_t>{0};
  std::vector<size_t> step_index(table.size());
  for (size_t k = 0; k < table.size(); ++k) {
    if (k == 0 || table[k] != table[k - 1]) t.timestamps.push_back(table[k]);
    step_index[k] = t.timestamps.size() - 1;
  }
  const size_t n = t.timestamps.size();

  Converter convert;
  TimeIndex index(table);
  const auto change = [&](uint64_t time, uint32_t handle, const Value &v) {
    const SignalId id = builder.id_of_handle(handle);
    if (id == kUnmapped || n == 0) return;
    const size_t step = v.step < table.size() ? v.step : index.find(time);
    const Signal &s = builder.signal(id);
    const EnumTable *enums = s.enum_table >= 0 ? &builder.table(s.enum_table) : nullptr;
    t.store.set_before_fill(id, step_index[step], convert.view(v, s, enums));
  };
  if (Status s = reader.read_value_changes(change, /*whole_first_frame=*/true); !s.ok())
    return Error{"FST signals: " + s.text()};
  for (size_t i = 1; i < n; ++i)
    t.store.forward_fill(i);
  t.unknown_width = 0;
  return std::move(t);
}

} // namespace wavesift::fst
