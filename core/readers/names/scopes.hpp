#pragma once
// The scope paths that dotted signal names imply, for the readers whose formats hold no
// hierarchy of their own.
#include <cstddef>
#include <string>
#include <vector>

namespace wavesift::names {

// Scope paths are held in full, so one name of n dots costs O(n^2) bytes of scopes: a crafted
// 160 KB file holding the single name a.a.a... implies 6.7 GB of them. This bound on their
// total keeps a file's scopes within a fixed amount of memory. 16 MiB holds 200,000 distinct
// scope paths of 80 bytes each, far more than the name tables these readers recover from real
// designs; one dotted name reaches it only past 4,000 levels.
inline constexpr size_t kScopeByteBudget = size_t(16) << 20;

// Every proper dotted prefix of every name ("a.b.c" gives "a" and "a.b"), each once, in
// ascending byte order. New prefixes are taken name by name, shortest first, until their total
// length would pass `byte_budget`; then no further prefix is taken. A cut list therefore
// depends on the names and their order only, and holds the parent of every scope in it.
std::vector<std::string> derive_scopes(const std::vector<std::string> &names,
                                       size_t byte_budget = kScopeByteBudget);

} // namespace wavesift::names
