/*
 * Enters names found by scanning a closed format into a name table as root-level signals, and
 * lists the scopes their dotted names imply.
 */
#include "readers/names/found.hpp"

#include "readers/names/scopes.hpp"

namespace wavesift::names {

bool add_found_name(NameTable &names, std::string_view name) {
  const NameTable::Added added = names.add_signal(kRootNode, name);
  if (added.added) names.set_signal(added.entry, added.entry, 1);
  return added.added;
}

void list_implied_scopes(NameTable &names) {
  for (const NameNode scope : implied_scopes(names))
    names.list_scope(scope);
}

} // namespace wavesift::names
