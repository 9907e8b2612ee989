// The PyTrace class: one loaded trace, shared read-only, and its basic accessors.
#include <new>

#include "classes.hpp"
#include "convert.hpp"
#include "host/binding.hpp"
#include "host/once.hpp"
#include "host/owned.hpp"

namespace pymod {
namespace {

using host::Owned;

// Runs the shared_ptr destructor by hand because wrap_trace built it with placement new in memory
// from tp_alloc, and tp_free only releases that memory. The type pointer is read first since self
// is gone after tp_free; the final Py_DECREF drops the reference each instance of a
// PyType_FromSpec heap type holds on its type.
void trace_dealloc(PyObject *self) {
  PyTypeObject *type = Py_TYPE(self);
  reinterpret_cast<TraceObject *>(self)->trace.~shared_ptr();
  type->tp_free(self);
  Py_DECREF(type);
}

} // namespace

// Builds a new Python list of str, each decoded as UTF-8 from its exact length so embedded NULs
// are kept. PyList_SET_ITEM steals each new string; if a decode fails, null is returned while the
// half-filled list is still held by Owned, and only release() hands the list to the caller.
PyObject *list_of_strings(const std::vector<std::string> &items) {
  Owned list(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t k = 0; k < items.size(); ++k) {
    PyObject *s =
        PyUnicode_FromStringAndSize(items[k].data(), static_cast<Py_ssize_t>(items[k].size()));
    if (!s) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), s);
  }
  return list.release();
}

// Shared by the (name, index) methods: binds both arguments, then looks the value up. It returns
// false only when binding or converting the arguments fails; a name the trace does not know is not
// an error and leaves value as an empty ValueView.
bool name_and_index(const host::Params &p, PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                    PyObject *kw, wavesift::ValueView &value) {
  PyObject *a[2];
  std::string_view name;
  uint64_t index;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name) ||
      !host::arg_u64(a[1], "index", index))
    return false;
  const wavesift::Trace &t = trace_of(self);
  const auto id = t.signal_id(name);
  value = id ? t.peek(*id, index) : wavesift::ValueView{};
  return true;
}

namespace {

// Each name is joined in a reused buffer: no second list of them all.
PyObject *signal_names(PyObject *self) {
  const wavesift::NameTable &names = trace_of(self).names();
  wavesift::NameJoiner joiner(names);
  return list_of_views(names.signal_count(), [&](size_t k) { return joiner.signal_name(k); });
}
PyObject *scopes(PyObject *self) {
  const wavesift::NameTable &names = trace_of(self).names();
  std::string path;
  // path is cleared and refilled on every call, so the view returned here is only valid until
  // list_of_views asks for the next scope.
  return list_of_views(names.scope_count(), [&](size_t k) {
    path.clear();
    names.append_path(names.scope_node(k), path);
    return std::string_view(path);
  });
}
PyObject *max_index(PyObject *self) {
  return PyLong_FromSize_t(trace_of(self).max_index());
}

PyObject *timestamp(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  // A function-local static, so the parameter description is built once, on the first call.
  static const host::Params p{"PyTrace.timestamp", {"index"}};
  PyObject *a[1];
  uint64_t index;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "index", index)) return nullptr;
  return PyLong_FromUnsignedLongLong(trace_of(self).timestamp(index));
}

PyObject *signal_value(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.signal_value", {"name", "index"}};
  wavesift::ValueView v;
  return name_and_index(p, self, args, nargs, kw, v) ? value_to_py(v) : nullptr;
}

PyObject *signal_value_raw(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.signal_value_raw", {"name", "index"}};
  wavesift::ValueView v;
  if (!name_and_index(p, self, args, nargs, kw, v)) return nullptr;
  // Whatever to_u64 cannot read as a number comes back as 0, the same as a stored 0.
  return PyLong_FromUnsignedLongLong(wavesift::to_u64(v).value_or(0));
}

PyObject *signal_width(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.signal_width", {"name"}};
  PyObject *a[1];
  std::string_view name;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name)) return nullptr;
  return PyLong_FromUnsignedLong(trace_of(self).signal_width(name));
}

PyObject *signal_id(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.signal_id", {"name"}};
  PyObject *a[1];
  std::string_view name;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name)) return nullptr;
  const auto id = trace_of(self).signal_id(name);
  // An unknown name gives None rather than raising.
  if (!id) Py_RETURN_NONE;
  return PyLong_FromSize_t(*id);
}

PyObject *signal_values_range(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                              PyObject *kw) {
  static const host::Params p{"PyTrace.signal_values_range", {"name", "start", "end"}};
  PyObject *a[3];
  std::string_view name;
  uint64_t start, end;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name) ||
      !host::arg_u64(a[1], "start", start) || !host::arg_u64(a[2], "end", end))
    return nullptr;
  // The range is half-open: start 5, end 8 gives the values at 5, 6 and 7; end at or below start
  // gives an empty list.
  const size_t count = end > start ? end - start : 0;
  // Checked before the cast, which would otherwise turn a count above PY_SSIZE_T_MAX negative.
  if (count > static_cast<size_t>(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
  Owned list(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return nullptr;
  const wavesift::Trace &t = trace_of(self);
  const auto id = t.signal_id(name);
  // An unknown name still yields count entries, read through a cursor over a null column.
  wavesift::ColumnCursor cursor(id ? t.column(*id) : nullptr);
  for (size_t k = 0; k < count; ++k) {
    // k stays below end - start, so start + k stays below end and cannot overflow.
    PyObject *v = value_to_py(cursor.at(start + k));
    if (!v) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), v);
  }
  return list.release();
}

PyObject *create_trace_type() {
  // Built once (thread-safe static initialisation); the class keeps pointing into it.
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> m;
    add_loader_methods(m);
    add_accessor_methods(m);
    add_search_methods(m);
    add_query_methods(m);
    add_faithful_methods(m);
    add_cycle_methods(m);
    add_hierarchy_methods(m);
    // The all-null entry ends the table for CPython; the vector is not touched after this, so
    // methods.data() stays valid for the type.
    m.push_back({nullptr, nullptr, 0, nullptr});
    return m;
  }();
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void *>(trace_dealloc)},
      {Py_tp_methods, methods.data()},
      {0, nullptr},
  };
  // DISALLOW_INSTANTIATION keeps Python code from calling PyTrace(); instances come only from
  // wrap_trace, which fills the trace field.
  static PyType_Spec type_spec = {"builtins.PyTrace", sizeof(TraceObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return PyType_FromSpec(&type_spec);
}

} // namespace

void add_accessor_methods(std::vector<PyMethodDef> &m) {
  // Each docstring opens with a name($self, ...) line and --, the form CPython reads as the
  // method's text signature.
  m.push_back(host::method_noargs<signal_names>("signal_names", "signal_names($self)\n--\n\n"));
  m.push_back(host::method_noargs<scopes>("scopes", "scopes($self)\n--\n\n"));
  m.push_back(host::method_noargs<max_index>("max_index", "max_index($self)\n--\n\n"));
  m.push_back(host::method<timestamp>("timestamp", "timestamp($self, index)\n--\n\n"));
  m.push_back(
      host::method<signal_value>("signal_value", "signal_value($self, name, index)\n--\n\n"));
  m.push_back(host::method<signal_value_raw>("signal_value_raw",
                                             "signal_value_raw($self, name, index)\n--\n\n"));
  m.push_back(host::method<signal_width>("signal_width", "signal_width($self, name)\n--\n\n"));
  m.push_back(host::method<signal_id>("signal_id", "signal_id($self, name)\n--\n\n"));
  m.push_back(host::method<signal_values_range>(
      "signal_values_range", "signal_values_range($self, name, start, end)\n--\n\n"));
}

PyTypeObject *trace_type() {
  return reinterpret_cast<PyTypeObject *>(host::process_object<create_trace_type>());
}

PyObject *wrap_trace(wavesift::TracePtr trace) {
  PyTypeObject *type = trace_type();
  // On either failure the trace argument is released as it goes out of scope.
  if (!type) return nullptr;
  // tp_alloc returns raw zeroed storage, so the TracePtr is constructed in place here and
  // destroyed by hand in trace_dealloc; moving it in passes ownership without another reference
  // count.
  PyObject *obj = type->tp_alloc(type, 0);
  if (!obj) return nullptr;
  new (&reinterpret_cast<TraceObject *>(obj)->trace) wavesift::TracePtr(std::move(trace));
  return obj;
}

} // namespace pymod
