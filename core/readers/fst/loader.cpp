#include "readers/fst/fst.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

#include "readers/fst/time_index.hpp"
#include "signal/bitpack.hpp"
#include "util/read_file.hpp"
#include "util/utf8.hpp"

namespace wavesift::fst {
namespace {

// The characters that make a value four-state: X Z h l u w x z - (upper-case H L U W do not).
constexpr std::array<bool, 256> kFourState = [] {
  std::array<bool, 256> four{};
  for (char c : std::string_view("XZhluwxz-"))
    four[static_cast<uint8_t>(c)] = true;
  return four;
}();

bool has_four_state_char(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return kFourState[static_cast<uint8_t>(c)]; });
}

// Converts without allocating per value: payloads go to reusable buffers.
class Converter {
public:
  ValueView view(const Value &v) {
    switch (v.kind) {
    case Value::Kind::Bits:
      return ValueView::of_int(v.low_bits());
    case Value::Kind::Real: {
      ValueView out;
      out.tag = Tag::Real;
      out.real = v.real;
      return out;
    }
    case Value::Kind::Digits:
    case Value::Kind::Text:
      break;
    }
    return from_bytes(v.bytes());
  }

private:
  // Digits and text alike: what their bytes hold decides.
  ValueView from_bytes(std::string_view s) {
    ValueView out;
    if (s.empty()) return out;
    if (all_binary_digits(s)) return ValueView::of_int(pack_binary_digits(s));
    if (has_four_state_char(s)) {
      bits_.resize(s.size());
      std::transform(s.begin(), s.end(), bits_.begin(),
                     [](char c) { return static_cast<uint8_t>(logic_bit_from_char(c)); });
      out.tag = Tag::Logic;
      out.data = bits_.data();
      out.size = static_cast<uint32_t>(bits_.size());
      return out;
    }
    text_.clear();
    append_lossy_utf8(text_, s);
    out.tag = Tag::Text;
    out.data = reinterpret_cast<const uint8_t *>(text_.data());
    out.size = static_cast<uint32_t>(text_.size());
    return out;
  }

  std::vector<uint8_t> bits_;
  std::string text_;
};

constexpr SignalId kUnmapped = SIZE_MAX;

class Builder {
public:
  void entry(const HierarchyEntry &e) {
    switch (e.kind) {
    case EntryKind::Scope: {
      // Joined with '.' even where names are empty: a stack of two empty names is ".".
      const NameNode parent = scopes_.empty() ? kRootNode : scopes_.back();
      scopes_.push_back(t_.names.add_node(parent, e.name));
      t_.names.list_scope_once(scopes_.back());
      break;
    }
    case EntryKind::UpScope:
      if (!scopes_.empty()) scopes_.pop_back();
      break;
    case EntryKind::Var:
      var(e);
      break;
    default:
      break;
    }
  }

  void reserve_handles(size_t count) { by_handle_.assign(count + 1, kUnmapped); }

  SignalId id_of_handle(uint32_t handle) const {
    if (handle < by_handle_.size()) return by_handle_[handle];
    const auto it = other_handles_.find(handle);
    return it == other_handles_.end() ? kUnmapped : it->second;
  }

  TraceData &record() { return t_; }

private:
  void var(const HierarchyEntry &e) {
    const NameNode scope = scopes_.empty() ? kRootNode : scopes_.back();
    const NameTable::Added added = t_.names.add_signal(scope, e.name);
    if (!added.added) return; // a second declaration of one name is ignored
    SignalId id = id_of_handle(e.handle);
    if (id == kUnmapped) {
      id = next_id_++;
      if (e.handle < by_handle_.size())
        by_handle_[e.handle] = id;
      else
        other_handles_[e.handle] = id;
    }
    t_.names.set_signal(added.entry, id, e.length);
  }

  TraceData t_;
  std::vector<NameNode> scopes_;    // the open scopes, innermost last
  std::vector<SignalId> by_handle_; // handles the geometry knows
  std::unordered_map<uint32_t, SignalId> other_handles_;
  SignalId next_id_ = 0;
};

} // namespace

SignalValue convert_value(const Value &value) {
  Converter c;
  return to_value(c.view(value));
}

namespace {

Result<TraceData> load(Result<Reader> opened) {
  if (!opened.ok()) return Error{"FST open: " + opened.error()};
  Reader &reader = opened.value();

  Builder builder;
  builder.reserve_handles(reader.signal_count());
  if (Status s = reader.walk_hierarchy([&](const HierarchyEntry &e) { builder.entry(e); }); !s.ok())
    return Error{"FST hierarchy: " + s.text()};

  TraceData &t = builder.record();
  const auto &table = reader.time_table();
  t.timestamps = table ? *table : std::vector<uint64_t>{0};
  const size_t n = t.timestamps.size();

  Converter convert;
  TimeIndex index(t.timestamps);
  const auto change = [&](uint64_t time, uint32_t handle, const Value &v) {
    const SignalId id = builder.id_of_handle(handle);
    if (id == kUnmapped || n == 0) return;
    // The reader names the time step in the very table the timestamps copy, so the time need
    // not be looked at again (that read is a cache miss per change on long traces); search
    // only for a step the table does not have.
    const size_t i = v.step < n ? v.step : index.find(time);
    t.store.set_before_fill(id, i, convert.view(v)); // every column is filled below
  };
  if (Status s = reader.read_value_changes(change); !s.ok())
    return Error{"FST signals: " + s.text()};

  for (size_t i = 1; i < n; ++i)
    t.store.forward_fill(i);
  return std::move(t);
}

} // namespace

Result<TraceData> from_file(const std::string &path) {
  const int fd = open_for_reading(path);
  if (fd < 0) return Error{"Failed to open " + path + ": " + std::strerror(errno)};
  auto opened = Reader::open_fd(fd);
  ::close(fd);
  return load(std::move(opened));
}

Result<TraceData> from_bytes(std::span<const uint8_t> bytes) {
  return load(Reader::open_bytes(bytes));
}

} // namespace wavesift::fst
