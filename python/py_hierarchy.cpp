// PyTrace's private name methods for the package: counts, whether a scope is listed, and the
// hierarchy by the trace's scope list. None of them joins every path.
#include "classes.hpp"
#include "eval/listed_scopes.hpp"
#include "host/binding.hpp"

namespace pymod {
namespace {

namespace ws = wavesift;

// The count comes straight from the trace's name table, so it needs no joining and no walk of the
// hierarchy.
PyObject *signal_count(PyObject *self) {
  return PyLong_FromSize_t(trace_of(self).names().signal_count());
}

PyObject *scope_count(PyObject *self) {
  return PyLong_FromSize_t(trace_of(self).names().scope_count());
}

// Only a node that is both found and listed gives True. An unknown scope and a found but unlisted
// scope both give False.
PyObject *has_scope(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace._has_scope", {"scope"}};
  PyObject *a[1];
  std::string_view scope;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "scope", scope)) return nullptr;
  const ws::NameTable &names = trace_of(self).names();
  const auto node = names.find_node(scope);
  return PyBool_FromLong(node && names.listed(*node));
}

using ScopeQuery = std::vector<std::string> (*)(const ws::Trace &, std::string_view);

// One body serves both listed-name queries. Query picks child scopes or child signals, and
// Function is the method name given to host::bind. Each instantiation gets its own static Params.
template <ScopeQuery Query, const char *Function>
PyObject *scope_query(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{Function, {"scope"}};
  PyObject *a[1];
  std::string_view scope;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "scope", scope)) return nullptr;
  return list_of_strings(Query(trace_of(self), scope));
}

// These are named arrays because a const char * template argument cannot be a string literal. Each
// instantiation needs an object with linkage.
constexpr char kListedScopes[] = "PyTrace._listed_scopes",
               kListedSignals[] = "PyTrace._listed_signals";

} // namespace

// The two listed-name methods differ only in their template arguments. The scope's meaning and the
// result order come from the wavesift query each one uses.
void add_hierarchy_methods(std::vector<PyMethodDef> &m) {
  m.push_back(host::method_noargs<signal_count>("_signal_count", "_signal_count($self)\n--\n\n"));
  m.push_back(host::method_noargs<scope_count>("_scope_count", "_scope_count($self)\n--\n\n"));
  m.push_back(host::method<has_scope>("_has_scope", "_has_scope($self, scope)\n--\n\n"));
  m.push_back(host::method<scope_query<ws::listed_child_scopes, kListedScopes>>(
      "_listed_scopes", "_listed_scopes($self, scope)\n--\n\n"));
  m.push_back(host::method<scope_query<ws::listed_child_signals, kListedSignals>>(
      "_listed_signals", "_listed_signals($self, scope)\n--\n\n"));
}

} // namespace pymod
