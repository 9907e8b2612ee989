#pragma once
// Where a damaged FST file went wrong, from its block layout alone: a file cut short (a copy or
// a download interrupted, a simulation killed while writing) fails with a reader error such as
// "I/O operation failed", which does not say that the file ends too early, nor where.
#include <string>

#include "readers/fst/cursor.hpp"

namespace wavesift::fst {

// What the block layout of `data` shows: the block the file ends inside (where it begins and
// where its length says it ends), a block the writer left unfinished, or value-change blocks
// missing against the count in the header; "" when the layout is whole. One line, for a
// failed opening's message.
std::string describe_damage(Bytes data);

} // namespace wavesift::fst
