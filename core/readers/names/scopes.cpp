#include "readers/names/scopes.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace wavesift::names {
namespace {

// The prefixes not seen before, in the order the names meet them, up to the first that does
// not fit in `byte_budget`. Scopes form a tree keyed by (parent scope, segment), so each name
// is walked once, segment by segment, instead of hashing every prefix from its first byte.
std::vector<std::string> new_prefixes(const std::vector<std::string> &names, size_t byte_budget) {
  struct Key {
    size_t parent;
    std::string_view segment; // a view into `names`
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key &k) const {
      return std::hash<std::string_view>{}(k.segment) ^ (k.parent * 0x9E3779B97F4A7C15ull);
    }
  };
  constexpr size_t kRoot = SIZE_MAX;
  std::unordered_map<Key, size_t, KeyHash> children; // to the child's index in `prefixes`
  std::vector<std::string> prefixes;
  size_t used = 0;
  for (const std::string &name : names) {
    size_t parent = kRoot, from = 0;
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', from)) {
      const Key key{parent, std::string_view(name).substr(from, dot - from)};
      from = dot + 1;
      if (const auto it = children.find(key); it != children.end()) {
        parent = it->second;
        continue;
      }
      if (dot > byte_budget - used) return prefixes; // name[0, dot) does not fit
      used += dot;
      parent = prefixes.size();
      children.emplace(key, parent);
      prefixes.emplace_back(name, 0, dot);
    }
  }
  return prefixes;
}

} // namespace

std::vector<std::string> derive_scopes(const std::vector<std::string> &names, size_t byte_budget) {
  std::vector<std::string> scopes = new_prefixes(names, byte_budget);
  std::sort(scopes.begin(), scopes.end());
  return scopes;
}

} // namespace wavesift::names
