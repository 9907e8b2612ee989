#pragma once
// A name's id and width in a name table, for tests that expect the name to be there (throwing
// std::out_of_range otherwise, as a map's at() does).
#include <stdexcept>
#include <string>
#include <string_view>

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

} // namespace wavesift::test_support
