#pragma once
// Reading VCD text by chunks on every core, with exactly the trace that reading it line by line
// on one thread gives.
//
// The head (every line before the first that begins with '#') is read line by line first: it
// holds the declarations. The rest is cut into chunks at line starts. A batch of chunks is read
// in parallel, each into a ChunkLog against the declarations known so far; then, in order, each
// log is placed (its time steps opened) or, when it cannot stand for its chunk (a declaration in
// the dump, a chunk that starts inside a multi-line command, a code declared only meanwhile), its
// chunk is read again by the live reader at its turn; and the placed logs' changes are written
// into the store on the calling thread while the other threads read the next batch.
#include <cstddef>
#include <string>
#include <string_view>

#include "readers/reading.hpp"
#include "trace/records.hpp"
#include "util/result.hpp"

namespace wavesift::vcd {

// How to cut the input. Not an option of the readers' public entries: tests make chunks tiny to
// cut every file many times, benchmarks compare with the one-thread reading.
struct ChunkPlan {
  size_t chunk_bytes = size_t{1} << 19; // 0: read line by line on one thread
  size_t batch_chunks = 4;              // chunks read before their logs are applied
};

// How the chunks of one reading went.
struct ChunkStats {
  size_t placed = 0;   // chunks applied from their logs
  size_t replayed = 0; // chunks read again by the live reader
};

// Input shorter than two chunks is read line by line. Fails when the file cannot be opened, or
// with the reading's refusal of the input (FaithfulBuilder::finish).
Result<TraceData> read_file(const std::string &path, Reading reading, const ChunkPlan &plan,
                            ChunkStats *stats = nullptr);
Result<TraceData> read_text(std::string_view text, Reading reading, const ChunkPlan &plan,
                            ChunkStats *stats = nullptr);

} // namespace wavesift::vcd
