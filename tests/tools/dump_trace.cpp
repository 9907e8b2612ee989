// Prints a loaded trace as JSON in the corpus dump format (see tests/data/corpus/README.md), so
// that tests can compare whole traces with the expected dumps of real files.
//   dump_trace vcd|fst|fsdb|vpd|wlf|shm PATH
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "readers/fsdb/fsdb.hpp"
#include "readers/fst/fst.hpp"
#include "readers/shm/shm.hpp"
#include "readers/vcd/vcd.hpp"
#include "readers/vpd/vpd.hpp"
#include "readers/wlf/wlf.hpp"

using namespace wavesift;

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Each value kind becomes a one-key JSON object; NoValue leaves the switch and ends as null.
std::string json_value(const ValueView &v) {
  switch (v.tag) {
  case Tag::Int:
    return "{\"int\": " + std::to_string(v.num) + "}";
  case Tag::Wide: {
    // Big integers as decimal text; the checker reads them back with Python's int().
    std::string digits = "0";
    // Words run from index size-1 down to 0, so word(size-1) is the most significant.
    for (size_t k = v.size; k-- > 0;) {
      // digits = digits * 2^64 + word, in base 10
      const uint64_t w = v.word(k);
      // Each bit doubles the decimal string and adds the bit as the starting carry. Example:
      // digits "5" and bit 1 give x = 5*2+1 = 11, digit '1' with carry 1, so "1" is prepended and
      // digits is "11".
      for (int bit = 63; bit >= 0; --bit) {
        int carry = (w >> bit) & 1;
        for (size_t d = digits.size(); d-- > 0;) {
          int x = (digits[d] - '0') * 2 + carry;
          digits[d] = static_cast<char>('0' + x % 10);
          carry = x / 10;
        }
        if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
      }
    }
    return "{\"int\": " + digits + "}";
  }
  case Tag::Logic: {
    std::string bits;
    for (size_t k = 0; k < v.size; ++k)
      bits += "01xz"[static_cast<int>(v.bit(k))];
    return "{\"logic\": \"" + bits + "\"}";
  }
  case Tag::Real: {
    // JSON has no literal for NaN or infinity, so they go out as strings; %.17g prints enough
    // digits to read the same double back.
    if (std::isnan(v.real)) return "{\"real\": \"nan\"}";
    if (std::isinf(v.real)) return v.real > 0 ? "{\"real\": \"inf\"}" : "{\"real\": \"-inf\"}";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v.real);
    return std::string("{\"real\": ") + buf + "}";
  }
  case Tag::Text:
    return "{\"text\": " + json_string(v.text()) + "}";
  case Tag::NoValue:
    break;
  }
  return "null";
}

// Walks every index 0..max_index inclusive with rising i and emits [index, value] at index 0 and
// wherever the value differs from the one before, so a constant signal yields one entry.
std::string changes(const Trace &t, SignalId id) {
  ColumnCursor cursor(t.column(id));
  std::string out = "[";
  ValueView prev;
  for (Index i = 0; i <= t.max_index(); ++i) {
    const ValueView v = cursor.at(i);
    if (i == 0 || !values_equal(prev, v)) {
      if (i) out += ", ";
      out += "[" + std::to_string(i) + ", " + json_value(v) + "]";
    }
    prev = v;
  }
  return out + "]";
}

// A failed read prints its error to stderr and ends the process with status 1; main never sees it.
template <class Record> TracePtr load(Result<Record> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::exit(1);
  }
  return share(std::move(r.value()));
}

} // namespace

int main(int argc, char **argv) {
  // Both a wrong argument count and an unknown format return 2, but only the first prints usage.
  if (argc != 3) {
    std::fprintf(stderr, "usage: dump_trace vcd|fst|fsdb|vpd|wlf|shm PATH\n");
    return 2;
  }
  const std::string format = argv[1], path = argv[2];
  TracePtr t;
  if (format == "vcd")
    t = load(vcd::from_file(path));
  else if (format == "fst")
    t = load(fst::from_file(path));
  else if (format == "fsdb")
    t = load(fsdb::from_file(path));
  else if (format == "vpd")
    t = load(vpd::from_file(path));
  else if (format == "wlf")
    t = load(wlf::from_file(path));
  else if (format == "shm")
    t = load(shm::from_file(path));
  else
    return 2;

  std::string out = "{\"format\": " + json_string(format) + ", \"signal_names\": [";
  const NameTable &names = t->names();
  for (size_t k = 0; k < names.signal_count(); ++k)
    out += (k ? ", " : "") + json_string(names.signal_name(k));
  out += "], \"scopes\": [";
  for (size_t k = 0; k < names.scope_count(); ++k)
    out += (k ? ", " : "") + json_string(names.scope(k));
  out += "], \"timestamps\": [";
  for (size_t k = 0; k < t->timestamps().size(); ++k)
    out += (k ? ", " : "") + std::to_string(t->timestamps()[k]);
  out += "], \"max_index\": " + std::to_string(t->max_index()) + ", \"signals\": {";
  // Ids reached through a name, so the unnamed_ids pass below skips them.
  std::unordered_set<SignalId> named;
  for (size_t k = 0; k < names.signal_count(); ++k) {
    const std::string name = names.signal_name(k);
    // Dereferenced unchecked: each name listed by the name table is taken to resolve to an id.
    const SignalId id = *t->signal_id(name);
    named.insert(id);
    out += (k ? ", " : "") + json_string(name) + ": {\"id\": " + std::to_string(id) +
           ", \"width\": " + std::to_string(t->signal_width(name)) +
           ", \"values\": " + changes(*t, id) + "}";
  }
  out += "}, \"unnamed_ids\": {";
  bool first = true;
  // Ids below id_bound that have a column but no name; JSON object keys must be strings, hence the
  // quotes.
  for (SignalId id = 0; id < t->id_bound(); ++id) {
    if (named.count(id) || !t->column(id)) continue;
    out += (first ? "\"" : ", \"") + std::to_string(id) + "\": " + changes(*t, id);
    first = false;
  }
  out += "}}\n";
  // The whole dump is built in memory and written in one call.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
