#include "readers/fst/chains.hpp"

#include "readers/fst/codecs.hpp"
#include "readers/fst/fastlz.hpp"

namespace wavesift::fst {
namespace {

// Characters of one-bit values whose flag bit is set.
constexpr char kNonBinary[8] = {'x', 'z', 'h', 'u', 'w', 'l', '-', '?'};

bool add(uint64_t a, uint64_t b, uint64_t &out) {
  return !__builtin_add_overflow(a, b, &out);
}

} // namespace

Status read_layout(Bytes file, const Block &b, BlockLayout &out) {
  Cursor c(file);
  uint64_t pos, tail;
  if (!add(b.offset, 32, pos) || !add(b.offset, b.length, tail)) return errors::io();
  c.seek(pos);
  uint64_t frame_packed;
  if (!c.varint64(out.frame_plain) || !c.varint64(frame_packed) || !c.varint64(out.frame_handles))
    return c.error();
  if (frame_packed > b.length) return errors::io();
  if (!c.bytes(frame_packed, out.frame)) return c.error();

  uint64_t change_handles;
  if (!c.varint64(change_handles)) return c.error();
  out.changes = c.pos();
  if (!c.u8(out.pack)) return c.error();

  // The index ends where the time section begins; its length precedes that.
  if (tail < b.time_bytes + 32) return errors::io();
  const uint64_t index_end = tail - 24 - b.time_bytes - 8;
  c.seek(index_end);
  uint64_t index_length;
  if (!c.u64be(index_length)) return c.error();
  if (index_length > index_end || index_end - index_length < out.changes) return errors::io();
  const uint64_t index_start = index_end - index_length;
  c.seek(index_start);
  if (!c.bytes(index_length, out.index)) return c.error();
  out.area = index_start - out.changes;
  return {};
}

Status unpack_chain(Bytes file, const BlockLayout &layout, uint64_t offset, uint64_t length,
                    std::vector<uint8_t> &scratch, Bytes &records) {
  const Bytes raw = file.subspan(layout.changes + offset, length);
  Cursor h(raw);
  uint32_t plain;
  size_t used;
  if (!h.varint32(plain, &used)) return h.error();
  const Bytes body = raw.subspan(used);
  if (plain == 0) {
    records = body;
    return {};
  }
  Status st;
  if (layout.pack == '4')
    st = lz4_block(body, plain, scratch);
  else if (layout.pack == 'F')
    st = fastlz_decompress(body, plain, scratch) ? Status() : errors::io();
  else
    st = inflate_zlib(body, plain, scratch);
  if (!st.ok()) return st;
  records = scratch;
  return {};
}

// A varint whose low bits are flags and whose rest is the time-index delta, then the value.
// One-bit signals pack the value into the varint itself.
Status walk_chain(Bytes records, Shape shape, const Block &b, ValueFn fn) {
  const size_t count = b.table_count;
  const uint8_t *p = records.data();
  const uint8_t *const end = p + records.size();
  const uint32_t len = shape.length;
  uint64_t t = 0;
  Value v;
  uint8_t one; // a one-bit value, as Bits or Digits
  while (p < end) {
    uint32_t vli;
    const size_t n = decode_varint<uint32_t, 5>(p, end, vli);
    if (n == 0) return errors::io();
    if (n > 5) return errors::leb128(32);
    p += n;
    if (len == 1) {
      // bit 0 clear: value bit 1, delta from bit 2; set: character code bits 1-3, delta from 4.
      t += (vli & 1) ? vli >> 4 : vli >> 2;
      if (t >= count) return errors::io();
      if (t >= b.delivered) break;
      if (vli & 1) {
        v.kind = Value::Kind::Digits;
        one = kNonBinary[(vli >> 1) & 7];
      } else {
        v.kind = Value::Kind::Bits;
        one = static_cast<uint8_t>((vli & 2) << 6);
      }
      v.data = &one;
      v.size = 1;
      v.step = b.table_begin + t;
      fn(v);
      continue;
    }
    t += vli >> 1;
    if (t >= count) return errors::io();
    if (t >= b.delivered) break;
    if (len == 0) {
      uint32_t size;
      const size_t m = decode_varint<uint32_t, 5>(p, end, size);
      if (m == 0) return errors::io();
      if (m > 5) return errors::leb128(32);
      p += m;
      if (static_cast<size_t>(end - p) < size) return errors::io();
      v.kind = Value::Kind::Text;
      v.data = p;
      v.size = size;
      p += size;
    } else if (shape.real) {
      v.kind = Value::Kind::Real;
      if (vli & 1) {
        if (end - p < 8) return errors::io();
        v.real = double_at(p, shape.big_endian);
        p += 8;
      } else {
        // A rare packed form: one byte whose bits, as '0'/'1' characters, are the double's
        // bytes (what GTKWave's reader does with it).
        if (end - p < 1) return errors::io();
        uint8_t chars[8];
        for (int k = 0; k < 8; ++k)
          chars[k] = static_cast<uint8_t>('0' + ((*p >> (7 - k)) & 1));
        v.real = double_at(chars, shape.big_endian);
        p += 1;
      }
    } else if (!(vli & 1)) {
      // Two-state: the bits packed eight to a byte, most significant first.
      const size_t bytes = (static_cast<size_t>(len) + 7) / 8;
      if (static_cast<size_t>(end - p) < bytes) return errors::io();
      v.kind = Value::Kind::Bits;
      v.data = p;
      v.size = len;
      p += bytes;
    } else {
      // Four-state and beyond: one character per bit.
      if (static_cast<size_t>(end - p) < len) return errors::io();
      v.kind = Value::Kind::Digits;
      v.data = p;
      v.size = len;
      p += len;
    }
    v.step = b.table_begin + t;
    fn(v);
  }
  return {};
}

Value frame_value(const uint8_t *p, Shape shape) {
  Value v;
  if (shape.real) {
    v.kind = Value::Kind::Real;
    v.real = double_at(p, shape.big_endian);
  } else {
    v.data = p;
    v.size = shape.length;
  }
  v.step = 0; // the start time heads the table whenever a frame is delivered
  return v;
}

} // namespace wavesift::fst
