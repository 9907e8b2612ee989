#pragma once
// How the readers that find names in closed formats (FSDB, VPD, WLF, SHM) enter them into a
// trace's name table.
#include <string_view>

#include "trace/name_table.hpp"

namespace wavesift::names {

// A name found: when new, it takes the next id (its position) and width 1; a repeat is ignored.
// Whether it was new.
bool add_found_name(NameTable &names, std::string_view name);

// Lists the scopes that the dotted names imply (implied_scopes), in their order.
void list_implied_scopes(NameTable &names);

} // namespace wavesift::names
