#pragma once
// The module's two classes and what their methods share.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "eval/expr.hpp"
#include "host/binding.hpp"
#include "host/owned.hpp"
#include "trace/records.hpp"
#include "trace/trace.hpp"
#include "util/result.hpp"

namespace pymod {

struct TraceObject {
  PyObject_HEAD wavesift::TracePtr trace;
};

struct ExprObject {
  PyObject_HEAD wavesift::Expr expr;
};

// Class objects, created once per process on first use; null with an error set on failure.
PyTypeObject *trace_type();
PyTypeObject *expr_type();

// A new PyTrace holding the trace.
PyObject *wrap_trace(wavesift::TracePtr trace);
inline const wavesift::Trace &trace_of(PyObject *self) {
  return *reinterpret_cast<TraceObject *>(self)->trace;
}

// A new PyExpr holding the tree.
PyObject *wrap_expr(wavesift::Expr expr);
inline const wavesift::Expr &expr_of(PyObject *obj) {
  return reinterpret_cast<ExprObject *>(obj)->expr;
}
// Checks that an argument is a PyExpr (TypeError naming the argument otherwise).
bool arg_expr(PyObject *obj, const char *name);

// Binds a (name, index) pair and views the value it names in place (NoValue for an unknown
// name); false with an error set when the arguments do not bind.
bool name_and_index(const host::Params &p, PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                    PyObject *kw, wavesift::ValueView &value);

// A new list of str.
PyObject *list_of_strings(const std::vector<std::string> &items);

// A new list of `count` str, item k from view(k) (a view that lasts until the next call).
template <class View> PyObject *list_of_views(size_t count, View view) {
  host::Owned list(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return nullptr;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view item = view(k);
    PyObject *s = PyUnicode_FromStringAndSize(item.data(), static_cast<Py_ssize_t>(item.size()));
    if (!s) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), s);
  }
  return list.release();
}

// Method tables of PyTrace, one group per source file, joined when the class is made.
void add_loader_methods(std::vector<PyMethodDef> &methods);
void add_accessor_methods(std::vector<PyMethodDef> &methods);
void add_search_methods(std::vector<PyMethodDef> &methods);
void add_query_methods(std::vector<PyMethodDef> &methods);
void add_faithful_methods(std::vector<PyMethodDef> &methods);
void add_cycle_methods(std::vector<PyMethodDef> &methods);
void add_hierarchy_methods(std::vector<PyMethodDef> &methods);

// A new PyTrace for a reader's record, or ValueError with the reader's whole message.
PyObject *trace_or_error(wavesift::Result<wavesift::TraceData> result);

} // namespace pymod
