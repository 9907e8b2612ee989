/*
 * Turns a ValueView into the store's compact bytes and back. encode_value appends a header byte
 * and a payload for each tag. decode_value reads one value and advances the caller's pointer.
 * encoded_size_long measures a value by decoding it through a scratch pointer. Decoded Wide, Logic
 * and Text views point into the encoded bytes, so those bytes must outlive the view.
 */
#include "signal/value_codec.hpp"

#include "util/byte_order.hpp"

namespace wavesift::codec {

void encode_value(std::vector<uint8_t> &out, const ValueView &v) {
  switch (v.tag) {
  case Tag::Int: {
    uint8_t bytes[kMaxIntSize];
    // encode_int writes into the stack buffer and returns the length it used: 300, for example,
    // becomes F0 AC 02 (three bytes), while 5 is the single byte 05.
    out.insert(out.end(), bytes, bytes + encode_int(bytes, v.num));
    return;
  }
  case Tag::Wide:
    out.push_back(kWide);
    put_varint(out, v.size);
    out.insert(out.end(), v.data, v.data + 8 * v.size);
    return;
  case Tag::Logic: {
    out.push_back(kLogic);
    put_varint(out, v.size);
    const size_t first = out.size();
    // Zero-filled so the tail loop can OR bits in. Six elements take (6+3)/4 = 2 bytes, and the
    // second byte holds elements 4 and 5 in its low four bits.
    out.resize(first + (v.size + 3) / 4, 0);
    uint8_t *packed = out.data() + first;
    size_t k = 0;
    if (!v.packed) {
      // Four elements (one byte each, 0 to 3) to one byte at a time.
      for (; k + 4 <= v.size; k += 4) {
        const uint32_t four = le32({v.data + k, 4}, 0);
        packed[k / 4] = static_cast<uint8_t>((four & 0x3) | (four >> 6 & 0xC) |
                                             (four >> 12 & 0x30) | (four >> 18 & 0xC0));
      }
    }
    // Finishes the elements the fast path left over, or all of them when the view is already
    // packed, at two bits per element from the low end of each byte.
    for (; k < v.size; ++k)
      packed[k / 4] |= static_cast<uint8_t>(static_cast<uint8_t>(v.bit(k)) << ((k % 4) * 2));
    return;
  }
  case Tag::Real: {
    out.push_back(kReal);
    uint8_t bytes[8];
    std::memcpy(bytes, &v.real, 8);
    out.insert(out.end(), bytes, bytes + 8);
    return;
  }
  case Tag::Text:
    out.push_back(kText);
    put_varint(out, v.size);
    out.insert(out.end(), v.data, v.data + v.size);
    return;
  case Tag::NoValue:
    out.push_back(kNoValue);
    return;
  }
}

ValueView decode_value(const uint8_t *&p) {
  ValueView v;
  const uint8_t h = *p++;
  if (h < kSmallIntLimit) {
    v.tag = Tag::Int;
    v.num = h;
    return v;
  }
  switch (h) {
  case kInt:
    v.tag = Tag::Int;
    v.num = get_varint(p);
    break;
  case kWide:
    v.tag = Tag::Wide;
    v.size = static_cast<uint32_t>(get_varint(p));
    v.data = p;
    p += 8 * v.size;
    break;
  case kLogic:
    v.tag = Tag::Logic;
    v.packed = true;
    v.size = static_cast<uint32_t>(get_varint(p));
    v.data = p;
    p += (v.size + 3) / 4;
    break;
  case kReal:
    v.tag = Tag::Real;
    std::memcpy(&v.real, p, 8);
    p += 8;
    break;
  case kText:
    v.tag = Tag::Text;
    v.size = static_cast<uint32_t>(get_varint(p));
    v.data = p;
    p += v.size;
    break;
  default:
    break; // kNoValue
  }
  return v;
}

size_t detail::encoded_size_long(const uint8_t *p) {
  const uint8_t *q = p;
  decode_value(q);
  return static_cast<size_t>(q - p);
}

} // namespace wavesift::codec
