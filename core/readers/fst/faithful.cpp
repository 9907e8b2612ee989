#include "readers/fst/faithful.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "trace/naming.hpp"
#include "util/utf8.hpp"

namespace wavesift::fst {
namespace {

constexpr uint8_t kRealTypes[] = {3, 4, 20, 29}; // real, real parameter, realtime, shortreal
constexpr uint8_t kStringType = 21;

// "name count literal1 .. literalN value1 .. valueN": value digits to literal.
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
    case EntryKind::Scope: {
      // No dot after an empty path: an empty name at the top adds nothing, and an empty path
      // is no scope.
      const NameNode parent = scopes_.empty() ? kRootNode : scopes_.back();
      const bool adds = parent != kRootNode || !e.name.empty();
      scopes_.push_back(adds ? h_.names.add_node(parent, e.name) : parent);
      if (scopes_.back() != kRootNode) h_.names.list_scope_once(scopes_.back());
      break;
    }
    case EntryKind::UpScope:
      if (!scopes_.empty()) scopes_.pop_back();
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

  FaithfulHierarchy &result() { return h_; }

private:
  void attribute(const HierarchyEntry &e) {
    if (e.type != static_cast<uint8_t>(AttributeType::Misc) ||
        e.subtype != static_cast<uint8_t>(MiscType::EnumTable))
      return;
    if (!e.name.empty()) {
      // A table's definition, known afterwards by its argument.
      table_ids_[e.arg] = static_cast<int>(h_.enum_tables.size());
      h_.enum_tables.push_back(parse_enum_table(e.name));
      return;
    }
    // A reference to a table: it applies to the variable that follows.
    const auto it = table_ids_.find(e.arg);
    pending_table_ = it == table_ids_.end() ? -1 : it->second;
  }

  void var(const HierarchyEntry &e) {
    const NameNode scope = scopes_.empty() ? kRootNode : scopes_.back();
    const NameTable::Added name = h_.names.add_signal(scope, signal_reference(e.name));
    if (!name.added) return; // the first declaration of a name holds it
    uint32_t width = e.length;
    for (const uint8_t real : kRealTypes)
      if (e.type == real) width = 64;
    if (e.type == kStringType) width = 0;
    // The first name of a handle gives its signal's width and enumeration table.
    const auto [it, added] = by_handle_.emplace(e.handle, h_.signals.size());
    if (added) h_.signals.push_back(FaithfulSignal{e.handle, width, pending_table_});
    h_.names.set_signal(name.entry, it->second, width);
  }

  FaithfulHierarchy h_;
  std::vector<NameNode> scopes_; // the open scopes, innermost last
  std::unordered_map<uint32_t, SignalId> by_handle_;
  std::unordered_map<uint64_t, int> table_ids_;
  int pending_table_ = -1;
};

} // namespace

Result<FaithfulHierarchy> read_faithful_hierarchy(const Reader &reader) {
  Builder builder;
  if (Status s = reader.walk_hierarchy([&](const HierarchyEntry &e) { builder.entry(e); }); !s.ok())
    return s.take_error();
  return std::move(builder.result());
}

// In place: the table may hold millions of times.
FaithfulSteps::FaithfulSteps(std::vector<uint64_t> table) : timestamps(std::move(table)) {
  size_t kept = 0;
  for (size_t k = 0; k < timestamps.size(); ++k) {
    if (k > 0 && timestamps[k] == timestamps[kept - 1])
      repeats.push_back(k);
    else
      timestamps[kept++] = timestamps[k];
  }
  timestamps.resize(kept);
}

ValueView FaithfulConverter::view_other(const Value &v, const FaithfulSignal &s,
                                        const EnumTable *table) {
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
  if (v.kind == Value::Kind::Bits)
    return v.size <= 64 ? ValueView::of_int(v.low_bits()) : wide_bits(v);
  return digits_.decode(v.bytes(), s.width);
}

ValueView FaithfulConverter::text(std::string_view bytes) {
  text_.clear();
  append_lossy_utf8(text_, bytes);
  ValueView out;
  out.tag = Tag::Text;
  out.data = reinterpret_cast<const uint8_t *>(text_.data());
  out.size = static_cast<uint32_t>(text_.size());
  return out;
}

// Packed two-state bits, most significant first, as Wide words.
ValueView FaithfulConverter::wide_bits(const Value &v) {
  const size_t words = (v.size + 63) / 64;
  words_.resize(words);
  // The bytes are one big-endian number padded with `pad` zero bits at its low end: read it
  // a word at a time from its low end, then shift the padding out.
  const size_t bytes = (v.size + 7) / 8;
  const unsigned pad = static_cast<unsigned>(bytes * 8 - v.size);
  for (size_t w = 0; w < words; ++w) {
    const size_t end = bytes - std::min(bytes, 8 * w); // one past the word's lowest byte
    const size_t begin = end > 8 ? end - 8 : 0;
    uint64_t word = 0;
    if (end - begin == 8) {
      std::memcpy(&word, v.data + begin, 8);
      word = __builtin_bswap64(word);
    } else {
      for (size_t k = begin; k < end; ++k)
        word = word << 8 | v.data[k];
    }
    words_[w] = word;
  }
  if (pad != 0)
    for (size_t w = 0; w < words; ++w)
      words_[w] = words_[w] >> pad | (w + 1 < words ? words_[w + 1] << (64 - pad) : 0);
  ValueView out;
  out.tag = Tag::Wide;
  out.size = static_cast<uint32_t>(words);
  out.data = reinterpret_cast<const uint8_t *>(words_.data());
  return out;
}

// The value as the digit text an enumeration table lists.
std::string_view FaithfulConverter::digits_of(const Value &v) {
  if (v.kind != Value::Kind::Bits) return v.bytes();
  scratch_.resize(v.size);
  for (size_t k = 0; k < v.size; ++k)
    scratch_[k] = (v.data[k / 8] & (0x80 >> (k % 8))) ? '1' : '0';
  return scratch_;
}

} // namespace wavesift::fst
