#include "readers/vcd/chunked.hpp"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <vector>

#include "readers/vcd/chunk_log.hpp"
#include "readers/vcd/chunk_source.hpp"
#include "readers/vcd/exact.hpp"
#include "readers/vcd/faithful.hpp"
#include "readers/vcd/input.hpp"

namespace wavesift::vcd {
namespace {

// Chunks read together, then applied together.
struct Batch {
  uint64_t first = 0; // number of its first chunk
  size_t count = 0;
  std::vector<ChunkLog> logs;
  std::vector<Chunk> chunks;
  std::vector<Placement> places;
  std::vector<size_t> placed; // logs placed and not yet written
};

template <class Live> class ChunkedReading {
public:
  ChunkedReading(const Source &src, const ChunkPlan &plan, ChunkStats &stats)
      : src_(src), stats_(stats), chunk_bytes_(plan.chunk_bytes),
        batch_chunks_(std::max<size_t>(plan.batch_chunks, 1)) {
    for (Batch &b : batches_) {
      b.logs.resize(batch_chunks_);
      b.chunks.resize(batch_chunks_);
      b.places.resize(batch_chunks_);
    }
  }

  // While this thread writes one batch into the store, the others read the next one (this one
  // joins them when it is done): reading only looks at the declarations, which placing the
  // batch has brought up to date. All writes to the trace happen on this thread, so the
  // trace's memory comes from one place, as when it is read line by line.
  Result<TraceData> run() {
    const std::optional<uint64_t> head_end = read_head(src_, live_);
    if (!head_end || live_.failed()) return live_.finish();
    region_ = *head_end;
    chunk_count_ =
        src_.size > region_ ? (src_.size - region_ + chunk_bytes_ - 1) / chunk_bytes_ : 0;
    read_batch(batches_[0], 0);
    for (size_t k = 0; batches_[k % 2].count; ++k) {
      Batch &current = batches_[k % 2], &next = batches_[(k + 1) % 2];
      const bool more = place_batch(current);
      next.count = 0;
      tbb::task_group reading;
      if (more) reading.run([&] { read_batch(next, current.first + current.count); });
      try {
        write_placed(current);
      } catch (...) {
        // Out of memory, say: the reading must end before its batch goes away.
        reading.cancel();
        reading.wait();
        throw;
      }
      reading.wait();
    }
    return live_.finish();
  }

private:
  // Reads the chunks from `first` on into the batch's logs, in parallel.
  void read_batch(Batch &batch, uint64_t first) {
    batch.first = first;
    batch.count = static_cast<size_t>(
        std::min<uint64_t>(batch_chunks_, chunk_count_ > first ? chunk_count_ - first : 0));
    const size_t codes = live_.codes_known();
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, batch.count, 1),
        [&](const tbb::blocked_range<size_t> &range) {
          for (size_t k = range.begin(); k != range.end(); ++k)
            read_chunk(first + k, codes, batch.logs[k], batch.chunks[k]);
        },
        tbb::simple_partitioner());
  }

  void read_chunk(uint64_t index, size_t codes, ChunkLog &log, Chunk &chunk) {
    const uint64_t b = region_ + index * chunk_bytes_;
    const uint64_t e = std::min<uint64_t>(b + chunk_bytes_, src_.size);
    log.reset(codes);
    chunk = Chunk{};
    std::string_view text;
    if (!chunk_text(src_, b, e, index == 0, buffers_.local(), text, chunk)) {
      chunk.read_failed = true;
      return;
    }
    typename Live::ChunkParser parser(live_, log);
    for_each_line(text, src_.check_utf8, [&](std::string_view line, bool ascii) {
      parser.line(line, ascii);
      return !log.replay;
    });
    parser.end();
  }

  // Places the batch's logs in order, reading again (and writing at once) the chunks whose logs
  // cannot stand for them; the placed logs after the last such chunk wait in batch.placed. False
  // when the input ends in this batch: the last chunk, a read error or input the reading refuses.
  bool place_batch(Batch &batch) {
    for (size_t k = 0; k < batch.count; ++k) {
      if (batch.chunks[k].read_failed) return false;
      if (live_.place(batch.logs[k], batch.places[k])) {
        batch.placed.push_back(k);
        ++stats_.placed;
        continue;
      }
      write_placed(batch);
      ++stats_.replayed;
      if (!replay(batch.chunks[k]) || live_.failed()) return false;
    }
    return batch.first + batch.count < chunk_count_;
  }

  bool replay(const Chunk &chunk) {
    std::string_view text;
    if (!src_.bytes(chunk.begin, chunk.end - chunk.begin, replay_buffer_, text)) return false;
    for_each_line(text, src_.check_utf8, [&](std::string_view line, bool) {
      live_.line(line);
      return !live_.failed();
    });
    return true;
  }

  void write_placed(Batch &batch) {
    SignalStore &store = live_.store();
    for (const size_t k : batch.placed) {
      const Placement &at = batch.places[k];
      ChunkRecords r(batch.logs[k]);
      while (r.next())
        store.set_encoded_filled(r.id, at.index_of(r.segment), r.value, r.size);
    }
    batch.placed.clear();
  }

  const Source &src_;
  ChunkStats &stats_;
  const uint64_t chunk_bytes_;
  const size_t batch_chunks_;
  Live live_;
  uint64_t region_ = 0; // where the chunks begin: the first line that begins with '#'
  uint64_t chunk_count_ = 0;
  Batch batches_[2];
  tbb::enumerable_thread_specific<std::string> buffers_;
  std::string replay_buffer_;
};

template <class Live>
Result<TraceData> read_source(const Source &src, const ChunkPlan &plan, ChunkStats *stats) {
  ChunkStats ignored;
  return ChunkedReading<Live>(src, plan, stats ? *stats : ignored).run();
}

Result<TraceData> read_source(const Source &src, Reading reading, const ChunkPlan &plan,
                              ChunkStats *stats) {
  if (reading == Reading::Faithful) return read_source<FaithfulBuilder>(src, plan, stats);
  return read_source<ExactBuilder>(src, plan, stats);
}

bool by_lines(uint64_t size, const ChunkPlan &plan) {
  return plan.chunk_bytes == 0 || size / 2 < plan.chunk_bytes;
}

} // namespace

Result<TraceData> read_file(const std::string &path, Reading reading, const ChunkPlan &plan,
                            ChunkStats *stats) {
  Result<int> opened = open_vcd(path);
  if (!opened.ok()) return Error{opened.error()};
  const FileCloser fd{opened.value()};
  struct stat st {};
  // Positional reads need a regular file; pipes and the like are read as a stream.
  const bool regular = ::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
  if (!regular || by_lines(size, plan)) {
    if (reading == Reading::Faithful) return read_fd_lines<FaithfulBuilder>(fd.fd);
    return read_fd_lines<ExactBuilder>(fd.fd);
  }
  return read_source(FileSource(fd.fd, size), reading, plan, stats);
}

Result<TraceData> read_text(std::string_view text, Reading reading, const ChunkPlan &plan,
                            ChunkStats *stats) {
  if (by_lines(text.size(), plan)) {
    if (reading == Reading::Faithful) return parse_lines<FaithfulBuilder>(text);
    return parse_lines<ExactBuilder>(text);
  }
  return read_source(TextSource(text), reading, plan, stats);
}

} // namespace wavesift::vcd
