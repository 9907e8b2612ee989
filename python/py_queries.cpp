// PyTrace methods for change, scope, name-search and statistics queries, snapshots and the two
// bit-field helpers.
#include "classes.hpp"
#include "convert.hpp"
#include "eval/changes.hpp"
#include "eval/name_search.hpp"
#include "eval/scope.hpp"
#include "eval/stats.hpp"
#include "host/binding.hpp"
#include "host/gc_pause.hpp"
#include "host/owned.hpp"

namespace pymod {
namespace {

using host::Owned;
namespace ws = wavesift;

// A list of 3-tuples (head, old value, new value).
template <class Record, class Head>
PyObject *triples(const std::vector<Record> &records, Head head) {
  // The list is sized up front and each slot is filled with PyList_SET_ITEM. If a conversion fails
  // part way, the return drops the partly filled list, and its still-empty slots are NULL, which
  // list deallocation accepts.
  Owned list(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) return nullptr;
  for (size_t k = 0; k < records.size(); ++k) {
    // head turns a record into the tuple's first item, for example a joined signal name in
    // changed_list. The old and new values always go through value_to_py.
    Owned first(head(records[k]));
    Owned before(value_to_py(records[k].old_value));
    Owned after(value_to_py(records[k].new_value));
    if (!first || !before || !after) return nullptr;
    // t is a bare pointer, not an Owned, because PyList_SET_ITEM steals this reference.
    PyObject *t = PyTuple_Pack(3, first.get(), before.get(), after.get());
    if (!t) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), t);
  }
  return list.release();
}

// One NameJoiner is built per call and reused for every record. c.name is handed to signal_name as
// it stands.
PyObject *changed_list(PyObject *self, const std::vector<ws::ChangedSignal> &changes) {
  ws::NameJoiner joiner(trace_of(self).names());
  return triples(changes, [&](const ws::ChangedSignal &c) {
    const std::string_view n = joiner.signal_name(c.name);
    return PyUnicode_FromStringAndSize(n.data(), static_cast<Py_ssize_t>(n.size()));
  });
}

// index is passed on with no range check here. What happens past the end is up to ws::changed_at.
PyObject *changed_at(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.changed_at", {"index"}};
  PyObject *a[1];
  uint64_t index;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "index", index)) return nullptr;
  return changed_list(self, ws::changed_at(trace_of(self), index));
}

// The scope is applied by ws::changed_at_scope. Output goes through the same changed_list
// conversion as changed_at.
PyObject *changed_at_scope(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.changed_at_scope", {"index", "scope"}};
  PyObject *a[2];
  uint64_t index;
  std::string_view scope;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "index", index) ||
      !host::arg_str(a[1], "scope", scope))
    return nullptr;
  return changed_list(self, ws::changed_at_scope(trace_of(self), index, scope));
}

PyObject *transitions(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.transitions", {"name"}};
  PyObject *a[1];
  std::string_view name;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name)) return nullptr;
  // Converted while walking: no intermediate list of records.
  Owned list(PyList_New(0));
  if (!list) return nullptr;
  bool ok = true;
  const host::GcPause gc;
  // Each call turns one transition into an (index, old, new) tuple and returns ok to
  // for_each_transition. The final ok decides whether the list or nullptr, with the Python error
  // already set, is returned.
  ws::for_each_transition(trace_of(self), name, [&](const ws::Transition &t) {
    Owned index(PyLong_FromSize_t(t.index));
    Owned before(value_to_py(t.old_value));
    Owned after(value_to_py(t.new_value));
    // PyTuple_New is only tried once all three conversions have succeeded. Otherwise tuple stays
    // null and ok becomes false.
    Owned tuple(index && before && after ? PyTuple_New(3) : nullptr);
    ok = static_cast<bool>(tuple);
    if (ok) {
      // PyTuple_SET_ITEM steals, so each Owned is released into the tuple. PyList_Append takes its
      // own reference, and tuple's Owned then drops this one.
      PyTuple_SET_ITEM(tuple.get(), 0, index.release());
      PyTuple_SET_ITEM(tuple.get(), 1, before.release());
      PyTuple_SET_ITEM(tuple.get(), 2, after.release());
      ok = PyList_Append(list.get(), tuple.get()) == 0;
    }
    return ok;
  });
  return ok ? list.release() : nullptr;
}

// Values of the signals whose names begin with scope + "." (of every signal for no scope),
// keyed by the rest of the name.
PyObject *snapshot_within(PyObject *self, uint64_t index, const std::string_view *scope) {
  Owned dict(PyDict_New());
  if (!dict) return nullptr;
  const ws::Trace &t = trace_of(self);
  const ws::NameTable &names = t.names();
  // With no scope, inside stays empty and is never read, because the scope check short-circuits
  // first.
  const std::vector<bool> inside = scope ? ws::nodes_inside(names, *scope) : std::vector<bool>();
  // skip strips the scope and its dot from each key. For scope "top.cpu" (7 characters) and signal
  // "top.cpu.pc", skip is 8 and the key is "pc".
  const size_t skip = scope ? scope->size() + 1 : 0;
  // All signal ids are prepared in one call before the loop peeks at each of them.
  t.prepare_columns(names.ids());
  ws::NameJoiner joiner(names);
  for (size_t k = 0; k < names.signal_count(); ++k) {
    const ws::SignalId id = names.ids()[k];
    // A signal is left out when its parent node is outside the scope or its id is kNoSignal.
    // Either way it has no key in the dict.
    if ((scope && !inside[names.signal_parent(k)]) || id == ws::kNoSignal) continue;
    const std::string_view name = joiner.signal_name(k);
    Owned key(PyUnicode_FromStringAndSize(name.data() + skip,
                                          static_cast<Py_ssize_t>(name.size() - skip)));
    // peek reads the value at this index by id, one lookup per signal instead of a search by name.
    Owned value(value_to_py(t.peek(id, index)));
    // PyDict_SetItem does not steal, so both Owned references are dropped afterwards. A key that
    // repeats replaces the earlier value.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject *snapshot(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.snapshot", {"index"}};
  PyObject *a[1];
  uint64_t index;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "index", index)) return nullptr;
  return snapshot_within(self, index, nullptr);
}

// The scope is passed by pointer so that snapshot can pass nullptr to mean every signal.
PyObject *snapshot_scope(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.snapshot_scope", {"index", "scope"}};
  PyObject *a[2];
  uint64_t index;
  std::string_view scope;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "index", index) ||
      !host::arg_str(a[1], "scope", scope))
    return nullptr;
  return snapshot_within(self, index, &scope);
}

// Py_BuildValue's K reads each of the seven fields as unsigned long long, so all of them come back
// as non-negative ints.
PyObject *signal_stats(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.signal_stats", {"name"}};
  PyObject *a[1];
  std::string_view name;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "name", name)) return nullptr;
  const ws::SignalStats s = ws::compute_stats(trace_of(self), name);
  return Py_BuildValue("(KKKKKKK)", s.min, s.max, s.sum, s.count, s.transitions, s.num_x, s.num_z);
}

// When ws::resolve finds no full name, the method returns None rather than raising.
PyObject *resolve(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.resolve", {"scope_name", "short_name"}};
  PyObject *a[2];
  std::string_view scope, short_name;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], "scope_name", scope) ||
      !host::arg_str(a[1], "short_name", short_name))
    return nullptr;
  const auto full = ws::resolve(trace_of(self), scope, short_name);
  if (!full) Py_RETURN_NONE;
  return PyUnicode_FromStringAndSize(full->data(), static_cast<Py_ssize_t>(full->size()));
}

using NameQuery = std::vector<std::string> (*)(const ws::Trace &, std::string_view);

// One body serves four name queries. Param is the keyword callers pass, scope_name, pattern or
// substring, and Function is the method name given to host::bind.
template <NameQuery Query, const char *Function, const char *Param>
PyObject *name_query(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{Function, {Param}};
  PyObject *a[1];
  std::string_view text;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_str(a[0], Param, text)) return nullptr;
  return list_of_strings(Query(trace_of(self), text));
}

// self is ignored, so this depends on its arguments alone. high and low must fit arg_u32 and are
// passed to ws::bit_slice unchanged.
PyObject *bit_slice_val(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.bit_slice_val", {"val", "high", "low"}};
  PyObject *a[3];
  uint64_t val;
  uint32_t high, low;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "val", val) ||
      !host::arg_u32(a[1], "high", high) || !host::arg_u32(a[2], "low", low))
    return nullptr;
  return PyLong_FromUnsignedLongLong(ws::bit_slice(val, high, low));
}

PyObject *sign_extend_val(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) {
  static const host::Params p{"PyTrace.sign_extend_val", {"val", "width"}};
  PyObject *a[2];
  uint64_t val;
  uint32_t width;
  if (!host::bind(p, args, nargs, kw, a) || !host::arg_u64(a[0], "val", val) ||
      !host::arg_u32(a[1], "width", width))
    return nullptr;
  // Only a set sign bit changes anything: the bits above it become ones.
  if (width >= 1 && width <= 63 && ((val >> (width - 1)) & 1)) val |= ~uint64_t{0} << width;
  // Example: val 0x80 with width 8 has bit 7 set, so val becomes 0xFFFFFFFFFFFFFF80 and the cast
  // gives -128. The 1..63 range keeps width - 1 and the shift by width within 64 bits. Width 0 or
  // 64 and above leaves val unchanged, so any val at or above 2^63 still comes out negative
  // through the cast.
  return PyLong_FromLongLong(static_cast<long long>(val));
}

// These are named arrays so they can serve as const char * template arguments to name_query.
constexpr char kScopeName[] = "scope_name", kPattern[] = "pattern", kSubstring[] = "substring";
constexpr char kLocalScopes[] = "PyTrace.local_scopes", kLocalSignals[] = "PyTrace.local_signals",
               kGlob[] = "PyTrace.find_signals_glob",
               kContaining[] = "PyTrace.find_signals_containing";

} // namespace

// bit_slice_val and sign_extend_val are registered without METH_STATIC, so they are called on an
// instance even though they never read self.
void add_query_methods(std::vector<PyMethodDef> &m) {
  m.push_back(host::method<changed_at>(
      "changed_at", "changed_at($self, index)\n--\n\nGet all signals that changed value at a "
                    "specific index.\nReturns list of (name, old_value, new_value) tuples."));
  m.push_back(host::method<changed_at_scope>(
      "changed_at_scope", "changed_at_scope($self, index, scope)\n--\n\nGet signals that "
                          "changed at index within a scope."));
  m.push_back(host::method<transitions>(
      "transitions", "transitions($self, name)\n--\n\nGet all transitions for a signal: "
                     "[(index, old, new), ...]"));
  m.push_back(host::method<snapshot>(
      "snapshot", "snapshot($self, index)\n--\n\nSnapshot: get all signal values at a specific "
                  "index as a dict.\nUses signal_value_by_id for O(1) access per signal."));
  m.push_back(host::method<snapshot_scope>(
      "snapshot_scope", "snapshot_scope($self, index, scope)\n--\n\nSnapshot within a "
                        "scope.\nUses signal_value_by_id for O(1) access per signal."));
  m.push_back(host::method<signal_stats>(
      "signal_stats", "signal_stats($self, name)\n--\n\nCompute stats for a signal: (min, max, "
                      "sum, count, transitions, num_x, num_z)"));
  m.push_back(host::method<resolve>("resolve", "resolve($self, scope_name, short_name)\n--\n\n"));
  m.push_back(host::method<name_query<ws::local_scopes, kLocalScopes, kScopeName>>(
      "local_scopes", "local_scopes($self, scope_name)\n--\n\n"));
  m.push_back(host::method<name_query<ws::local_signals, kLocalSignals, kScopeName>>(
      "local_signals", "local_signals($self, scope_name)\n--\n\n"));
  m.push_back(host::method<name_query<ws::find_signals_glob, kGlob, kPattern>>(
      "find_signals_glob",
      "find_signals_glob($self, pattern)\n--\n\nFind signals matching a glob pattern."));
  m.push_back(host::method<name_query<ws::find_signals_containing, kContaining, kSubstring>>(
      "find_signals_containing", "find_signals_containing($self, substring)\n--\n\nFind "
                                 "signals containing a substring (case-insensitive)."));
  m.push_back(
      host::method<bit_slice_val>("bit_slice_val", "bit_slice_val($self, val, high, low)\n--\n\n"));
  m.push_back(host::method<sign_extend_val>("sign_extend_val",
                                            "sign_extend_val($self, val, width)\n--\n\n"));
}

} // namespace pymod
