#pragma once
// The scope paths that dotted signal names imply, for the readers whose formats hold no
// hierarchy of their own.
#include <cstddef>
#include <vector>

#include "trace/name_table.hpp"

namespace wavesift::names {

// The scopes are listed in full by scopes(), so one name of n dots implies O(n^2) bytes of them:
// a crafted 160 KB file holding the single name a.a.a... implies 6.7 GB. This bound on their
// total keeps a file's scope list within a fixed amount of memory. 16 MiB holds 200,000
// distinct scope paths of 80 bytes each, far more than the name tables these readers recover
// from real designs; one dotted name reaches it only past 4,000 levels.
inline constexpr size_t kScopeByteBudget = size_t(16) << 20;

// Every proper dotted prefix of every name ("a.b.c" gives "a" and "a.b"), each once, in
// ascending byte order of their paths. New prefixes are taken name by name, shortest first,
// until their total length would pass `byte_budget`; then no further prefix is taken. A cut
// list therefore depends on the names and their order only, and holds the parent of every
// scope in it. The table must hold nodes only as the names' prefixes, made as the names were
// added (then its nodes are those prefixes, in that order).
std::vector<NameNode> implied_scopes(const NameTable &names, size_t byte_budget = kScopeByteBudget);

} // namespace wavesift::names
