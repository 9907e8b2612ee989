#pragma once
// The scope paths that dotted signal names imply, for the readers whose formats hold no
// hierarchy of their own.
#include <cstddef>
#include <string>
#include <vector>

namespace wavesift::names {

// Scope paths are held in full, so a name of n dots costs O(n^2) bytes of scopes; this bound on
// their total keeps a crafted file from turning that into unbounded memory. No real design
// comes near it.
inline constexpr size_t kScopeByteBudget = size_t(256) << 20;

// Every proper dotted prefix of every name ("a.b.c" gives "a" and "a.b"), each once, in
// ascending byte order. New prefixes are taken name by name, shortest first, until their total
// length would pass `byte_budget`; then no further prefix is taken. A cut list therefore
// depends on the names and their order only, and holds the parent of every scope in it.
std::vector<std::string> derive_scopes(const std::vector<std::string> &names,
                                       size_t byte_budget = kScopeByteBudget);

} // namespace wavesift::names
