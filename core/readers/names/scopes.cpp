#include "readers/names/scopes.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace wavesift::names {

std::vector<NameNode> implied_scopes(const NameTable &names, size_t byte_budget) {
  // Nodes come in the order the names met them, each after its parent.
  std::vector<size_t> length(names.node_count(), 0);
  std::vector<std::pair<std::string, NameNode>> taken;
  size_t used = 0;
  for (NameNode n = 1; n < names.node_count(); ++n) {
    const NameNode parent = names.parent(n);
    length[n] = (parent == kRootNode ? 0 : length[parent] + 1) + names.component(n).size();
    if (length[n] > byte_budget - used) break; // this prefix does not fit
    used += length[n];
    taken.emplace_back(names.path(n), n);
  }
  std::sort(taken.begin(), taken.end());
  std::vector<NameNode> out;
  out.reserve(taken.size());
  for (const auto &[path, node] : taken)
    out.push_back(node);
  return out;
}

} // namespace wavesift::names
