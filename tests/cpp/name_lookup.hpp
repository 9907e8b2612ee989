#pragma once
// A name's id and width in a name table, for tests that expect the name to be there (throwing
// std::out_of_range otherwise, as a map's at() does).
#include <stdexcept>
#include <string>
#include <string_view>

#include <vector>

#include "readers/names/found.hpp"
#include "readers/names/scopes.hpp"
#include "trace/name_table.hpp"

namespace wavesift::test_support {

inline size_t entry_at(const NameTable &names, std::string_view name) {
  const auto entry = names.find_signal(name);
  if (!entry) throw std::out_of_range("no signal named " + std::string(name));
  return *entry;
}

inline SignalId id_at(const NameTable &names, std::string_view name) {
  return names.ids()[entry_at(names, name)];
}

inline uint32_t width_at(const NameTable &names, std::string_view name) {
  return names.width(entry_at(names, name));
}

inline bool has_signal(const NameTable &names, std::string_view name) {
  return names.find_signal(name).has_value();
}

// The scope paths that these names, found in this order, imply.
inline std::vector<std::string> derive_scopes(const std::vector<std::string> &found,
                                              size_t budget = names::kScopeByteBudget) {
  NameTable table;
  for (const std::string &name : found)
    names::add_found_name(table, name);
  std::vector<std::string> out;
  for (const NameNode scope : names::implied_scopes(table, budget))
    out.push_back(table.path(scope));
  return out;
}

} // namespace wavesift::test_support
