// PyTrace's private entry to clocked views (the trace seen at the edges of a clock) and to
// what property checks over them read: where a condition holds, as a bit set.
#include "classes.hpp"
#include "eval/clocked.hpp"
#include "eval/mask.hpp"
#include "host/binding.hpp"
#include "host/owned.hpp"

namespace pymod {
namespace {

namespace ws = wavesift;

// The clock's id and the edge kind, or ValueError naming what is wrong.
bool clock_and_edge(PyObject *self, const host::Params &p, PyObject *const *args, Py_ssize_t nargs,
                    PyObject *kw, ws::SignalId &clock, ws::Edge &edge) {
  PyObject *a[2];
  std::string_view name, kind;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "clock", name) ||
      !host::arg_str(a[1], "edge", kind))
    return false;
  const auto id = trace_of(self).signal_id(name);
  if (!id) {
    PyErr_Format(PyExc_ValueError, "unknown clock signal '%U'", a[0]);
    return false;
  }
  clock = *id;
  if (kind == "posedge") {
    edge = ws::Edge::Rising;
  } else if (kind == "negedge") {
    edge = ws::Edge::Falling;
  } else if (kind == "edge") {
    edge = ws::Edge::Both;
  } else {
    PyErr_Format(PyExc_ValueError, "edge must be 'posedge', 'negedge' or 'edge', not '%U'", a[1]);
    return false;
  }
  return true;
}

PyObject *clocked(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._clocked", {"clock", "edge"}};
  ws::SignalId clock;
  ws::Edge edge;
  if (!clock_and_edge(self, p, args, nargs, kw, clock, edge)) return nullptr;
  return wrap_trace(ws::clocked_view(reinterpret_cast<TraceObject *>(self)->trace, clock, edge));
}

PyObject *clock_edges(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._clock_edges", {"clock", "edge"}};
  ws::SignalId clock;
  ws::Edge edge;
  if (!clock_and_edge(self, p, args, nargs, kw, clock, edge)) return nullptr;
  const auto edges = ws::clock_edges(trace_of(self), clock, edge);
  host::Owned list(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  if (!list) return nullptr;
  for (size_t k = 0; k < edges.size(); ++k) {
    PyObject *i = PyLong_FromSize_t(edges[k]);
    if (!i) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), i);
  }
  return list.release();
}

// Bit i of the bytes (least significant bit first) is set when the expression holds at index i.
PyObject *truth_mask(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._truth_mask", {"expr"}};
  PyObject *a[1];
  if (!host::bind(p, args, nargs, kw, a) || !arg_expr(a[0], "expr")) return nullptr;
  const wavesift::Trace &t = trace_of(self);
  const std::vector<uint64_t> words = ws::truth_mask(t, expr_of(a[0]));
  const size_t size = (t.timestamps().size() + 7) / 8;
  host::Owned bytes(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!bytes) return nullptr;
  auto *out = reinterpret_cast<uint8_t *>(PyBytes_AS_STRING(bytes.get()));
  for (size_t k = 0; k < size; ++k)
    out[k] = static_cast<uint8_t>(words[k / 8] >> (8 * (k % 8)));
  return bytes.release();
}

// The number of indices: 0 for a trace without any, such as the view of a clock with no edge.
PyObject *index_count(PyObject *self) {
  return PyLong_FromSize_t(trace_of(self).timestamps().size());
}

} // namespace

void add_cycle_methods(std::vector<PyMethodDef> &m) {
  m.push_back(host::method<clocked>("_clocked", "_clocked($self, clock, edge)\n--\n\n"));
  m.push_back(
      host::method<clock_edges>("_clock_edges", "_clock_edges($self, clock, edge)\n--\n\n"));
  m.push_back(host::method<truth_mask>("_truth_mask", "_truth_mask($self, expr)\n--\n\n"));
  m.push_back(host::method_noargs<index_count>("_index_count", "_index_count($self)\n--\n\n"));
}

} // namespace pymod
