/*
 * Turns one value view into a new Python object in two ways. The plain conversion drops Logic and
 * keeps only the lowest word of a Wide. The faithful one handles Wide and Logic itself and passes
 * every other tag to the plain one.
 */
#include "convert.hpp"

#include <string>

namespace pymod {

PyObject *value_to_py(const wavesift::ValueView &v) {
  using wavesift::Tag;
  switch (v.tag) {
  case Tag::Int:
    return PyLong_FromUnsignedLongLong(v.num);
  case Tag::Wide:
    // A Wide with no words gives 0 rather than reading a word that is not there.
    return PyLong_FromUnsignedLongLong(v.size ? v.word(0) : 0);
  case Tag::Real:
    return PyFloat_FromDouble(v.real);
  case Tag::Text:
    return PyUnicode_FromStringAndSize(reinterpret_cast<const char *>(v.data),
                                       static_cast<Py_ssize_t>(v.size));
  case Tag::Logic:
  case Tag::NoValue:
    break;
  }
  Py_RETURN_NONE;
}

PyObject *faithful_value_to_py(const wavesift::ValueView &v) {
  using wavesift::LogicBit;
  using wavesift::Tag;
  if (v.tag == Tag::Wide) {
    // Words are stored least significant first, each in the machine's (little-endian) order.
    const size_t bytes = 8 * static_cast<size_t>(v.size);
#if PY_VERSION_HEX >= 0x030D0000
    return PyLong_FromUnsignedNativeBytes(
        v.data, bytes, Py_ASNATIVEBYTES_LITTLE_ENDIAN | Py_ASNATIVEBYTES_UNSIGNED_BUFFER);
#else
    return _PyLong_FromByteArray(v.data, bytes, 1, 0);
#endif
  }
  if (v.tag != Tag::Logic) return value_to_py(v);
  // Each bit becomes one character. Bits One, Zero, One give "101", which is parsed in base 2 as
  // 5; an X in the middle gives the str "1x1" instead.
  std::string digits(v.size, '0');
  bool two_state = true;
  for (size_t k = 0; k < v.size; ++k) {
    const LogicBit b = v.bit(k);
    digits[k] = "01xz"[static_cast<int>(b)];
    two_state = two_state && (b == LogicBit::Zero || b == LogicBit::One);
  }
  if (two_state) {
    // PyLong_FromString rejects an empty string, so a zero-width value returns 0 here.
    if (digits.empty()) return PyLong_FromLong(0);
    return PyLong_FromString(digits.c_str(), nullptr, 2);
  }
  return PyUnicode_FromStringAndSize(digits.data(), static_cast<Py_ssize_t>(digits.size()));
}

} // namespace pymod
