/*
 * Finds the signals that changed at one index, over every name or only those inside a scope, and
 * collects one signal's transitions into a vector. changed_where builds every column up front with
 * prepare_columns rather than inside the parallel loop. It then hands the name list to
 * parallel_collect in chunks of 256, each chunk comparing the values at index - 1 and index.
 * transitions reuses the header's run-by-run walk, accepting every change.
 */
#include "eval/changes.hpp"

#include "eval/parallel.hpp"
#include "eval/scope.hpp"

#include "signal/store.hpp"

namespace wavesift {
namespace {

// `inside`: per node, whether the names under it are wanted; null for every name.
std::vector<ChangedSignal> changed_where(const Trace &trace, Index index,
                                         const std::vector<bool> *inside) {
  // Index 0 has no earlier index to compare with, so nothing changed there; this also keeps index
  // - 1 below from stepping before the start.
  if (index == 0) return {};
  const NameTable &names = trace.names();
  const auto &ids = names.ids();
  trace.prepare_columns(ids);
  return parallel_collect<ChangedSignal>(
      names.signal_count(), 256,
      [&](uint64_t begin, uint64_t end, std::vector<ChangedSignal> &out) {
        for (size_t k = begin; k < end; ++k) {
          // inside is indexed by the name's parent node, so a name is kept exactly when its node
          // lies under the scope.
          if (inside && !(*inside)[names.signal_parent(k)]) continue;
          const SignalId id = ids[k];
          // A name with no signal behind it has no values to compare and is skipped.
          if (id == kNoSignal) continue;
          const ValueView before = trace.peek(id, index - 1), after = trace.peek(id, index);
          if (!values_equal(before, after)) out.push_back({k, before, after});
        }
      });
}

} // namespace

std::vector<ChangedSignal> changed_at(const Trace &trace, Index index) {
  return changed_where(trace, index, nullptr);
}

std::vector<ChangedSignal> changed_at_scope(const Trace &trace, Index index,
                                            std::string_view scope) {
  const std::vector<bool> inside = nodes_inside(trace.names(), scope);
  return changed_where(trace, index, &inside);
}

std::vector<Transition> transitions(const Trace &trace, std::string_view name) {
  std::vector<Transition> out;
  for_each_transition(trace, name, [&out](const Transition &t) {
    out.push_back(t);
    return true;
  });
  return out;
}

} // namespace wavesift
