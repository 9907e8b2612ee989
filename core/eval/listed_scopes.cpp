#include "eval/listed_scopes.hpp"

#include <optional>

namespace wavesift {
namespace {

// A listed scope with a non-empty path can hold names: one that begins with "." is at the top.
bool holds(const NameTable &t, NameNode n) {
  return n != kRootNode && t.listed(n) && !(t.parent(n) == kRootNode && t.component(n).empty());
}

// Per node, the innermost listed scope strictly above it (kNoNode for the top level).
std::vector<NameNode> owners(const NameTable &t) {
  std::vector<NameNode> out(t.node_count(), kNoNode);
  for (NameNode n = 1; n < t.node_count(); ++n) {
    const NameNode p = t.parent(n);
    out[n] = holds(t, p) ? p : out[p];
  }
  return out;
}

// The node that `scope` stands for as an owner; nullopt when nothing can belong to it.
std::optional<NameNode> owner_of(const NameTable &t, std::string_view scope) {
  if (scope.empty()) return kNoNode;
  const auto node = t.find_node(scope);
  if (!node || !holds(t, *node)) return std::nullopt;
  return node;
}

} // namespace

std::vector<std::string> listed_child_scopes(const Trace &trace, std::string_view scope) {
  const NameTable &t = trace.names();
  std::vector<std::string> out;
  const auto owner = owner_of(t, scope);
  if (!owner) return out;
  const std::vector<NameNode> above = owners(t);
  std::vector<bool> seen(t.node_count(), false);
  for (size_t k = 0; k < t.scope_count(); ++k) {
    const NameNode n = t.scope_node(k);
    if (seen[n]) continue;
    seen[n] = true;
    if (above[n] == *owner) out.push_back(t.path(n));
  }
  return out;
}

std::vector<std::string> listed_child_signals(const Trace &trace, std::string_view scope) {
  const NameTable &t = trace.names();
  std::vector<std::string> out;
  const auto owner = owner_of(t, scope);
  if (!owner) return out;
  const std::vector<NameNode> above = owners(t);
  for (size_t k = 0; k < t.signal_count(); ++k) {
    const NameNode p = t.signal_parent(k);
    if ((holds(t, p) ? p : above[p]) == *owner) out.push_back(t.signal_name(k));
  }
  return out;
}

} // namespace wavesift
