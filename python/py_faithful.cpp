// The faithful side of PyTrace, for the package: loaders that keep every signal, bit and value,
// the time unit, and values converted without loss. Private names: the public methods keep
// their fixed rules.
#include "classes.hpp"
#include "convert.hpp"
#include "host/binding.hpp"
#include "host/gc_pause.hpp"
#include "host/owned.hpp"
#include "readers/fst/fst.hpp"
#include "readers/vcd/vcd.hpp"
#include "trace/timescale.hpp"

namespace pymod {
namespace {

using host::Owned;
namespace ws = wavesift;

PyObject *from_vcd_faithful(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._from_vcd_faithful", {"path"}};
  PyObject *a[1];
  std::string_view path;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "path", path)) return nullptr;
  return trace_or_error(ws::vcd::from_file(std::string(path), ws::Reading::Faithful));
}

PyObject *from_vcd_string_faithful(PyObject *, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kw) {
  static const host::Params p{"PyTrace._from_vcd_string_faithful", {"data"}};
  PyObject *a[1];
  std::string_view data;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "data", data)) return nullptr;
  return trace_or_error(ws::vcd::parse(data, ws::Reading::Faithful));
}

// Opens lazily: each signal is decoded when a query first needs it. A damaged value block met
// then raises ValueError from that query (host::raise_from_cpp).
PyObject *from_fst_faithful(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._from_fst_faithful", {"path"}};
  PyObject *a[1];
  std::string_view path;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "path", path)) return nullptr;
  auto opened = ws::fst::open_faithful(std::string(path));
  if (!opened.ok()) return host::raise_value_error(opened.error());
  return wrap_trace(std::move(opened.value()));
}

PyObject *timescale(PyObject *self) {
  const auto ts = trace_of(self).timescale();
  if (!ts) Py_RETURN_NONE;
  const std::string_view unit = ws::unit_name(ts->exponent);
  return Py_BuildValue("(ks#)", static_cast<unsigned long>(ts->multiplier), unit.data(),
                       static_cast<Py_ssize_t>(unit.size()));
}

PyObject *value(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._value", {"name", "index"}};
  ws::ValueView v;
  return name_and_index(p, self, args, nargs, kw, v) ? faithful_value_to_py(v) : nullptr;
}

// [(index, value), ...]: the value at `start` (when start is inside the trace) and every later
// index below `end` where it changes, walked over the signal's runs, not its indices.
PyObject *changes(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._changes", {"name", "start", "end"}};
  PyObject *a[3];
  std::string_view name;
  uint64_t start, end;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name) ||
      !host::arg_u64(a[1], "start", start) || !host::arg_u64(a[2], "end", end))
    return nullptr;
  const ws::Trace &t = trace_of(self);
  const uint64_t limit = t.timestamps().size();
  if (end > limit) end = limit;
  Owned list(PyList_New(0));
  if (!list) return nullptr;
  const auto id = t.signal_id(name);
  ws::ColumnCursor cursor(id ? t.column(*id) : nullptr);
  const host::GcPause gc;
  for (uint64_t i = start; i < end;) {
    const ws::ValueView v = cursor.at(i);
    Owned index(PyLong_FromUnsignedLongLong(i));
    Owned converted(faithful_value_to_py(v));
    if (!index || !converted) return nullptr;
    Owned pair(PyTuple_Pack(2, index.get(), converted.get()));
    if (!pair || PyList_Append(list.get(), pair.get()) < 0) return nullptr;
    // Runs may repeat a value (a fill after an explicit write): skip to where it differs.
    uint64_t next = cursor.run_end();
    while (next > i && next < end && ws::values_equal(cursor.at(next), v))
      next = cursor.run_end() > next ? cursor.run_end() : end;
    if (next <= i) break;
    i = next;
  }
  return list.release();
}

} // namespace

void add_faithful_methods(std::vector<PyMethodDef> &m) {
  m.push_back(host::method<from_vcd_faithful>("_from_vcd_faithful",
                                              "_from_vcd_faithful(path)\n--\n\n", METH_STATIC));
  m.push_back(host::method<from_vcd_string_faithful>(
      "_from_vcd_string_faithful", "_from_vcd_string_faithful(data)\n--\n\n", METH_STATIC));
  m.push_back(host::method<from_fst_faithful>("_from_fst_faithful",
                                              "_from_fst_faithful(path)\n--\n\n", METH_STATIC));
  m.push_back(host::method_noargs<timescale>("_timescale", "_timescale($self)\n--\n\n"));
  m.push_back(host::method<value>("_value", "_value($self, name, index)\n--\n\n"));
  m.push_back(host::method<changes>("_changes", "_changes($self, name, start, end)\n--\n\n"));
}

} // namespace pymod
