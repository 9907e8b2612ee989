#include "readers/fst/chain_index.hpp"

#include <algorithm>

namespace wavesift::fst {
namespace {

enum class EntryKind : uint8_t { Absent, Chain, Alias };

struct Entry {
  EntryKind kind = EntryKind::Absent;
  uint64_t first = 0;  // handle index of the entry's first handle
  uint64_t count = 0;  // Absent: handles in the run (other kinds cover one)
  uint64_t offset = 0; // Chain: where it starts
  uint64_t target = 0; // Alias: the handle index whose chain it shares
};

Status chain_at(IndexState &s, uint64_t delta, Entry &e) {
  // Offsets strictly increase; a chain runs to the next one.
  const uint64_t offset = s.prev_offset + delta;
  if (offset <= s.prev_offset) return errors::io();
  e = {EntryKind::Chain, s.next++, 1, offset, 0};
  s.prev_offset = offset;
  return {};
}

void alias_of(IndexState &s, uint64_t target, Entry &e) {
  e = {EntryKind::Alias, s.next++, 1, 0, target};
}

void absent(IndexState &s, uint64_t count, Entry &e) {
  e = {EntryKind::Absent, s.next, count, 0, 0};
  s.next += count;
}

// Decodes the entry at s.pos and moves s past it.
Status next_entry(Bytes index, BlockType type, IndexState &s, Entry &e) {
  Cursor c(index);
  c.seek(s.pos);
  if (type == BlockType::ValueChangesAlias2) {
    // Odd first byte: a signed varint; positive is an offset delta, negative names an alias
    // target (-v - 1), zero repeats the previous alias. Even: a run of absent handles.
    if (index[s.pos] & 1) {
      int64_t v;
      if (!c.svarint64(v)) return c.error();
      s.pos = c.pos();
      const int64_t shval = v >> 1;
      if (shval > 0) return chain_at(s, static_cast<uint64_t>(shval), e);
      if (shval < 0) s.prev_alias = static_cast<uint32_t>(-shval - 1);
      alias_of(s, s.prev_alias, e);
      return {};
    }
    uint32_t v;
    if (!c.varint32(v)) return c.error();
    s.pos = c.pos();
    absent(s, v >> 1, e);
    return {};
  }
  // Odd: an offset delta; even: a run of absent handles; zero: an alias, 1-based target next.
  uint32_t v;
  if (!c.varint32(v)) return c.error();
  if (v == 0) {
    uint32_t target;
    if (!c.varint32(target)) return c.error();
    s.pos = c.pos();
    alias_of(s, static_cast<uint32_t>(target - 1), e);
    return {};
  }
  s.pos = c.pos();
  if (v & 1) return chain_at(s, v >> 1, e);
  absent(s, v >> 1, e);
  return {};
}

} // namespace

Status parse_index(Bytes index, BlockType type, uint64_t area, std::vector<ChainLoc> &out) {
  out.clear();
  std::vector<std::pair<size_t, uint64_t>> aliases; // (position in out, target)
  IndexState s;
  size_t last_chain = SIZE_MAX;
  while (s.pos < index.size()) {
    Entry e;
    if (Status st = next_entry(index, type, s, e); !st.ok()) return st;
    if (e.kind == EntryKind::Absent) continue;
    if (e.kind == EntryKind::Alias) {
      aliases.emplace_back(out.size(), e.target);
      out.push_back({e.first, 0, 0});
      continue;
    }
    if (last_chain != SIZE_MAX) out[last_chain].length = e.offset - out[last_chain].offset;
    last_chain = out.size();
    out.push_back({e.first, e.offset, 0});
  }
  if (last_chain != SIZE_MAX) {
    if (area <= out[last_chain].offset) return errors::io();
    out[last_chain].length = area - out[last_chain].offset;
  }
  // Aliases share their target's chain; a target without one leaves the alias without data.
  // Found before any is filled in: only chains have a length yet, aliases none.
  std::vector<const ChainLoc *> targets;
  targets.reserve(aliases.size());
  for (const auto &[at, target] : aliases) {
    const auto it = std::lower_bound(out.begin(), out.end(), target,
                                     [](const ChainLoc &x, uint64_t i) { return x.index < i; });
    targets.push_back(it != out.end() && it->index == target && it->length ? &*it : nullptr);
  }
  for (size_t k = 0; k < aliases.size(); ++k)
    if (targets[k]) {
      out[aliases[k].first].offset = targets[k]->offset;
      out[aliases[k].first].length = targets[k]->length;
    }
  return {};
}

Status ChainIndex::add_block(Bytes index, BlockType type, uint64_t area, uint64_t handles) {
  Indexed b{index, type, area, {}};
  const uint64_t slots = (handles + kStride - 1) / kStride;
  b.states.reserve(slots);
  IndexState s;
  bool any_chain = false;
  while (s.pos < index.size()) {
    const IndexState before = s;
    Entry e;
    if (Status st = next_entry(index, type, s, e); !st.ok()) return st;
    any_chain |= e.kind == EntryKind::Chain;
    // This entry covers the handles [before.next, s.next): start there to find any of them.
    while (b.states.size() < slots && b.states.size() * kStride < s.next)
      b.states.push_back(before);
  }
  if (any_chain && area <= s.prev_offset) return errors::io();
  b.states.resize(slots, s); // handles past the last entry have no chain
  blocks_.push_back(std::move(b));
  return {};
}

std::optional<ChainLoc> ChainIndex::find(size_t block, uint64_t h, IndexState *hint) const {
  return find_in(blocks_[block], h, true, hint);
}

// The index was checked whole by add_block, so decoding it again cannot fail.
std::optional<ChainLoc> ChainIndex::find_in(const Indexed &b, uint64_t h, bool follow_alias,
                                            IndexState *hint) {
  IndexState s;
  if (!b.states.empty()) s = b.states[std::min<uint64_t>(h / kStride, b.states.size() - 1)];
  if (hint && hint->next <= h && hint->pos > s.pos) s = *hint;
  Entry e;
  while (s.pos < b.index.size()) {
    if (!next_entry(b.index, b.type, s, e).ok()) return std::nullopt;
    if (s.next <= h) continue; // the entry lies before h
    if (hint) *hint = s;       // where a search for a handle past this entry can start
    if (e.first != h || e.kind == EntryKind::Absent) return std::nullopt;
    if (e.kind == EntryKind::Alias) {
      if (!follow_alias) return std::nullopt; // an alias of an alias has no data
      auto target = find_in(b, e.target, false, nullptr);
      if (target) target->index = h;
      return target;
    }
    // A chain runs to the next chain, the last one to the end of the area.
    uint64_t end = b.area;
    for (Entry n; s.pos < b.index.size();) {
      if (!next_entry(b.index, b.type, s, n).ok()) return std::nullopt;
      if (n.kind == EntryKind::Chain) {
        end = n.offset;
        break;
      }
    }
    return ChainLoc{h, e.offset, end - e.offset};
  }
  return std::nullopt;
}

size_t ChainIndex::bytes_used() const {
  size_t n = blocks_.capacity() * sizeof(Indexed);
  for (const Indexed &b : blocks_)
    n += b.states.capacity() * sizeof(IndexState);
  return n;
}

} // namespace wavesift::fst
