/*
 * Picks a parser by the big-endian magic at offset 4. The older layout yields only names scanned
 * after its fixed header, with one timestamp of 0. The newer layout combines two sources: a block
 * table and width table read from fixed header offsets, and up to kMaxScannedStreams zlib streams
 * found by scanning every byte. Scanned streams are sorted by content tests into name groups and
 * value blocks. The order is fixed: names are gathered first (falling back to the file's tail),
 * then widths and values, which both take the signal count, and implied scopes are listed last.
 */
#include "readers/fsdb/fsdb.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "readers/fsdb/blocks.hpp"
#include "readers/fsdb/inflate.hpp"
#include "readers/fsdb/names.hpp"
#include "readers/fsdb/streams.hpp"
#include "readers/fsdb/widths.hpp"
#include "readers/names/found.hpp"
#include "util/byte_order.hpp"
#include "util/read_file.hpp"

namespace wavesift::fsdb {
namespace {

using Bytes = std::span<const uint8_t>;

// Header fields.
constexpr size_t kMagicAt = 4;
constexpr size_t kTableGateAt = 40; // the block table is trusted only when this is small
constexpr uint32_t kTableGateMax = 84;
constexpr size_t kBlockTableAt = 264;
constexpr size_t kWidthTableAt = 272;
constexpr size_t kOlderNamesFrom = 272; // the older layout's fixed header holds no names
constexpr size_t kMinTableFile = 385;

// Block table: entry count at +22, 12-byte entries (offset, skipped word, size) from +24.
constexpr size_t kTableCountAt = 22;
constexpr size_t kTableEntriesAt = 24;
constexpr size_t kTableEntrySize = 12;

// scan_streams stops after this many inflated streams, so streams further into a large file are
// never classified.
constexpr size_t kMaxScannedStreams = 20;
// The tail fallback reads only this many trailing bytes, and only from files longer than that.
constexpr size_t kTailSize = 4096;

struct TableEntry {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct Layout {
  std::vector<TableEntry> entries;
  uint64_t width_table = 0;
};

// Smaller or gated files give an empty layout, so parse_modern uses scanned Values streams
// instead. The width table offset is kept even when the block table offset is out of range. Each
// entry takes its 32-bit offset and its size at +8. Entries whose offset is zero or past the file
// are dropped, and the loop stops at the first entry that runs past the end. Example: a table at
// 1000 puts entry 0 at 1024 and entry 1 at 1036.
Layout read_layout(Bytes b) {
  Layout out;
  const size_t n = b.size();
  if (n < kMinTableFile || le32(b, kTableGateAt) > kTableGateMax) return out;
  const uint64_t table = le64(b, kBlockTableAt);
  out.width_table = le64(b, kWidthTableAt);
  // table < n - 24 keeps the count at +22 and the first entry's start inside the file.
  if (table == 0 || table >= n - kTableEntriesAt) return out;
  const size_t count = le16(b, table + kTableCountAt);
  for (size_t e = 0; e < count; ++e) {
    const size_t at = table + kTableEntriesAt + e * kTableEntrySize;
    if (at + kTableEntrySize > n) break;
    const uint64_t offset = le32(b, at);
    if (offset != 0 && offset < n) out.entries.push_back({offset, le32(b, at + 8)});
  }
  return out;
}

bool is_zlib_header(uint8_t a, uint8_t b) {
  return a == 0x78 && (b == 0x01 || b == 0x5E || b == 0x9C || b == 0xDA);
}

struct Stream {
  size_t pos = 0;
  std::vector<uint8_t> bytes;
};

// Tries to inflate at every byte pair that passes is_zlib_header. A success jumps past the
// consumed input, at least 2 bytes so that a zero count cannot stall the loop. A failure moves on
// by one byte.
std::vector<Stream> scan_streams(Bytes b, Inflater &inflater) {
  std::vector<Stream> out;
  const size_t n = b.size();
  for (size_t pos = 0; out.size() < kMaxScannedStreams && pos + 2 <= n;) {
    if (is_zlib_header(b[pos], b[pos + 1])) {
      if (auto r = inflater.try_decompress(b.subspan(pos))) {
        out.push_back({pos, std::move(r->bytes)});
        pos += std::max<size_t>(r->consumed, 2);
        continue;
      }
    }
    ++pos;
  }
  return out;
}

// A table block: the stream at the entry's offset, cut at its size, or two bytes later when
// that does not inflate (sizes sometimes leave out the checksum's last bytes).
std::optional<std::vector<uint8_t>> table_block(Bytes b, TableEntry e, Inflater &inflater) {
  const size_t n = b.size();
  // Clamped to the file, so an oversized entry is cut at the end. The offset is below n by
  // read_layout, so the subspan stays in range.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(e.offset + e.size, n));
  if (auto r = inflater.try_decompress(b.subspan(e.offset, end - e.offset)))
    return std::move(r->bytes);
  const size_t wider = static_cast<size_t>(std::min<uint64_t>(e.offset + e.size + 2, n));
  if (auto r = inflater.try_decompress(b.subspan(e.offset, wider - e.offset)))
    return std::move(r->bytes);
  return std::nullopt;
}

// The width table is a 32-bit length followed by that many bytes. Widths are read for the current
// signal count, so this must run after all names are added.
void read_widths(Bytes b, uint64_t at, TraceData &t) {
  const size_t n = b.size();
  if (at == 0 || at >= n - 4) return;
  const uint64_t len = le32(b, at);
  // Compared as a subtraction, so that at + 4 + len cannot overflow.
  if (len > n - (at + 4)) return;
  const auto widths = read_width_table(b.subspan(at + 4, len), t.names.signal_count());
  if (!widths) return;
  for (size_t k = 0; k < widths->size(); ++k)
    t.names.set_width(k, (*widths)[k]);
}

} // namespace

TraceData parse_older(Bytes b) {
  TraceData t;
  // min keeps files shorter than the fixed header to an empty range instead of an out-of-range
  // subspan.
  for (std::string &name : extract_identifiers(b.subspan(std::min(b.size(), kOlderNamesFrom))))
    names::add_found_name(t.names, name);
  names::list_implied_scopes(t.names);
  t.timestamps = {0};
  return t;
}

TraceData parse_modern(Bytes b) {
  const size_t n = b.size();
  Inflater inflater;
  const Layout layout = read_layout(b);
  const std::vector<Stream> streams = scan_streams(b, inflater);

  // Value blocks, in order: every table entry, then the streams the content tests pick.
  struct BlockRef {
    bool from_table;
    size_t index;
  };
  std::vector<BlockRef> blocks;
  for (size_t k = 0; k < layout.entries.size(); ++k)
    blocks.push_back({true, k});

  std::vector<uint64_t> table_offsets;
  for (const TableEntry &e : layout.entries)
    table_offsets.push_back(e.offset);
  // Sorted for the binary_search below.
  std::sort(table_offsets.begin(), table_offsets.end());

  // Names are added group by group (first, second, third) whatever the streams' order in the file,
  // and in file order within a group.
  std::vector<size_t> name_groups[3];
  for (size_t k = 0; k < streams.size(); ++k) {
    // A stream the table points at is read through the table only.
    if (std::binary_search(table_offsets.begin(), table_offsets.end(), streams[k].pos)) continue;
    switch (classify(stream_flags(streams[k].bytes))) {
    case StreamKind::Skip:
      break;
    case StreamKind::NamesFirst:
      name_groups[0].push_back(k);
      break;
    case StreamKind::NamesSecond:
      name_groups[1].push_back(k);
      // A NamesSecond stream also counts as a value block.
      blocks.push_back({false, k});
      break;
    case StreamKind::NamesThird:
      name_groups[2].push_back(k);
      break;
    case StreamKind::Values:
      // Values streams are used only when the table gave no entries, so a table always replaces
      // them.
      if (layout.entries.empty()) blocks.push_back({false, k});
      break;
    }
  }

  TraceData t;
  for (const auto &group : name_groups)
    for (const size_t k : group)
      for (std::string &name : extract_identifiers(streams[k].bytes))
        names::add_found_name(t.names, name);
  // The tail is tried only when the name groups gave no signal at all.
  if (t.names.signal_count() == 0 && n > kTailSize)
    for (std::string &name : tail_names(b.subspan(n - kTailSize)))
      names::add_found_name(t.names, name);

  read_widths(b, layout.width_table, t);

  // Table blocks are inflated only now, one at a time, so that a long table never holds more
  // than one block in memory. A repeated entry reuses the previous inflation.
  ValueTable table;
  // The count is fixed before any value block is added, so every block sees the same signal count.
  const size_t names = t.names.signal_count();
  std::optional<std::vector<uint8_t>> last;
  const TableEntry *last_entry = nullptr;
  for (const BlockRef &ref : blocks) {
    Bytes bytes;
    if (ref.from_table) {
      const TableEntry &e = layout.entries[ref.index];
      // Only the entry just before is compared, so a duplicate that is not adjacent is inflated
      // again. last_entry points into layout.entries, which no longer changes here.
      if (!last_entry || last_entry->offset != e.offset || last_entry->size != e.size) {
        last = table_block(b, e, inflater);
        last_entry = &e;
      }
      // An entry that failed to inflate is skipped, and so are its adjacent repeats, without
      // retrying.
      if (!last) continue;
      bytes = *last;
    } else {
      bytes = streams[ref.index].bytes;
    }
    if (const auto block = parse_value_block(bytes)) table.add(*block, names);
  }
  // Emptied before table.finish writes the trace's values into t.
  t.timestamps.clear();
  table.finish(t);
  // Scopes are listed only after every name, from groups or tail, has been added.
  names::list_implied_scopes(t.names);
  return t;
}

Result<TraceData> from_bytes(Bytes b) {
  // At least 12 bytes are needed. An unknown magic is shown as eight hex digits, e.g. 0x0000ABCD
  // gives "magic=0x0000ABCD". digits holds those 8 plus the NUL.
  if (b.size() <= 11) return Error{"FSDB file too small"};
  const uint32_t magic = be32(b, kMagicAt);
  if (magic == kOlderMagic) return parse_older(b);
  if (magic == kNewerMagic) return parse_modern(b);
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", magic);
  return Error{std::string("Not an FSDB file (magic=0x") + digits + ")"};
}

Result<TraceData> from_file(const std::string &path) {
  auto bytes = read_file(path);
  // A read failure is passed on with its own error text.
  if (!bytes.ok()) return Error{bytes.error()};
  return from_bytes(bytes.value());
}

} // namespace wavesift::fsdb
