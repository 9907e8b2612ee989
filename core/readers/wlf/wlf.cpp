/*
 * Reads a WLF file as whole 8192-byte pages. The header page gives an expected signal count and,
 * after three skipped strings, a stretch of names; if that stretch falls short, up to three
 * unmarked pages after it are harvested too. Builder collects names up to a cap. Then every value
 * page, in file order, writes its records into one store and advances one shared time index. Names
 * must all be added before records are walked, because a record's id only counts when it is below
 * the name count at that moment.
 */
#include "readers/wlf/wlf.hpp"

#include <algorithm>

#include "readers/names/found.hpp"
#include "util/byte_order.hpp"
#include "util/read_file.hpp"

namespace wavesift::wlf {
namespace {

constexpr size_t kUsedLengthAt = 2;
constexpr size_t kSignalCountAt = 24;
constexpr size_t kStringsAt = 40;
constexpr size_t kNamePages = 3;
// The name cap is the header's count but never below this, so a header count of 0 still lets names
// through.
constexpr size_t kMinNameLimit = 1000;
constexpr size_t kRecordAreaAt = 16;
constexpr size_t kMinNonZero = 16;
constexpr uint8_t kPad = 0x00;
// In a record area 0xFF opens the next time index and 0x00 is padding.
constexpr uint8_t kTimeStep = 0xFF;

bool value_marked(std::span<const uint8_t> page) {
  return page[0] == 0xFF && page[1] == 0xFF;
}

class Builder {
public:
  explicit Builder(size_t limit) : limit_(limit) { t_.timestamps.push_back(0); }

  void add_names(std::span<const uint8_t> area) {
    names::for_each_identifier(area, names::kVpdWlfNames, names::kNameRuns,
                               [&](std::string_view name) { add(name); });
  }

  // Records of one value page: padding, time steps and (id, value byte) pairs. The walk stops
  // before a record could reach past the record area, so it never leaves the page.
  void walk_records(std::span<const uint8_t> page) {
    // The used length is taken as the area's length; capping it at 8176 keeps offset 16 plus the
    // area inside the page.
    const size_t end = std::min<size_t>(be16(page, kUsedLengthAt), kPageSize - kRecordAreaAt);
    if (end < 2) return; // no room for a record
    const auto area = page.subspan(kRecordAreaAt, end);
    const size_t names = t_.names.signal_count();
    size_t s = 0;
    // The condition s + 1 < end ensures area[s + 1] exists whenever a pair is read. Ids are single
    // bytes other than 0x00 and 0xFF, so only signals 1 to 254 can get values.
    do {
      const uint8_t c = area[s];
      if (c == kTimeStep) {
        ++index_;
        // index_ persists across value pages, so time indices run on from one page to the next.
        t_.timestamps.push_back(index_);
        s += 1;
      } else if (c != kPad && c < names) {
        t_.store.set(c, index_, ValueView::of_int(area[s + 1]));
        s += 2;
      } else {
        s += 1;
      }
    } while (s + 1 < end);
  }

  TraceData finish() {
    // Each index from 1 up takes the value of the index before for any signal not written at it.
    for (Index i = 1; i < t_.timestamps.size(); ++i)
      t_.store.forward_fill(i);
    names::list_implied_scopes(t_.names);
    return std::move(t_);
  }

  size_t added() const { return t_.names.signal_count(); }

private:
  void add(std::string_view name) {
    if (t_.names.signal_count() < limit_) names::add_found_name(t_.names, name);
  }

  size_t limit_;
  Index index_ = 0;
  TraceData t_;
};

bool is_value_page(std::span<const uint8_t> page) {
  // A value page needs the 0xFF 0xFF mark, a used length of at least 2, and at least 16 non-zero
  // bytes anywhere in the page.
  if (!value_marked(page) || be16(page, kUsedLengthAt) < 2) return false;
  return size_t(std::count_if(page.begin(), page.end(), [](uint8_t b) { return b != 0; })) >=
         kMinNonZero;
}

} // namespace

std::string read_lpstr(std::span<const uint8_t> page, size_t &pos) {
  if (pos >= page.size()) return {};
  // pos moves past the length byte even when the string is then rejected.
  const size_t n = page[pos++];
  if (n == 0 || n > page.size() - pos) return {};
  const auto text = page.subspan(pos, n);
  if (!std::all_of(text.begin(), text.end(), [](uint8_t b) { return b >= 0x20 && b <= 0x7E; }))
    return {};
  pos += n;
  return std::string(text.begin(), text.end());
}

Result<TraceData> from_bytes(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPageSize) return Error{"WLF file too small (< 1 page)"};
  // Bytes past the last whole page are ignored.
  const size_t pages = bytes.size() / kPageSize;
  auto page = [&](size_t k) { return bytes.subspan(k * kPageSize, kPageSize); };

  const auto header = page(0);
  const size_t used = std::min<size_t>(be16(header, kUsedLengthAt), kPageSize);
  const size_t expected = be16(header, kSignalCountAt);
  size_t pos = kStringsAt;
  for (int k = 0; k < 3; ++k)
    read_lpstr(header, pos); // header strings: only skipped

  Builder b(std::max(expected, kMinNameLimit));
  if (used > pos) b.add_names(header.subspan(pos, used - pos));
  // Name pages are read only while the header gave fewer names than it declared, from pages 1 to
  // 3, skipping value-marked ones.
  if (b.added() < expected)
    for (size_t k = 1; k <= kNamePages && k < pages; ++k)
      if (!value_marked(page(k))) b.add_names(page(k));

  for (size_t k = 1; k < pages; ++k)
    if (is_value_page(page(k))) b.walk_records(page(k));
  return b.finish();
}

Result<TraceData> from_file(const std::string &path) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return Error{bytes.error()};
  return from_bytes(bytes.value());
}

} // namespace wavesift::wlf
