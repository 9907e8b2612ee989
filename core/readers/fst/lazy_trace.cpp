// The faithful FST trace: names, widths and time steps at once, each signal's column decoded
// on its first use, once, whichever thread asks first.
//
// Memory while no column is built: the time steps (8 bytes each), the names, the reader's
// small tables (per block: its layout and ChainIndex's states; per handle: its frame value),
// and per signal a once-flag, an empty store and an empty error text (about 90 bytes).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "readers/fst/damage.hpp"
#include "readers/fst/faithful.hpp"
#include "readers/fst/fst.hpp"
#include "readers/fst/signal_reader.hpp"
#include "trace/read_error.hpp"
#include "trace/timescale.hpp"
#include "util/read_file.hpp"

namespace wavesift::fst {
namespace {

// Which file the mapped pages belong to, and its size and time when it was opened. A file
// rewritten in place (a simulation run again into the same path) would hand the trace other
// bytes, or none past a new end (a fault on access), so each column checks it first. A file
// replaced by a new one, or removed, leaves the mapped one intact.
class FileStamp {
public:
  // `fd` is the open file behind `path`; the path is kept absolute, whatever the working
  // directory becomes.
  FileStamp(const std::string &path, int fd) : valid_(::fstat(fd, &st_) == 0) {
    std::error_code ec;
    path_ = std::filesystem::absolute(path, ec).string();
    valid_ = valid_ && !ec;
  }

  bool unchanged() const {
    struct stat now {};
    if (!valid_ || ::stat(path_.c_str(), &now) != 0) return true;
    if (now.st_dev != st_.st_dev || now.st_ino != st_.st_ino) return true;
    return now.st_size == st_.st_size && now.st_mtim.tv_sec == st_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == st_.st_mtim.tv_nsec;
  }

private:
  struct stat st_ {};
  bool valid_ = false;
  std::string path_;
};

class LazyFstTrace final : public Trace {
public:
  LazyFstTrace(FaithfulHierarchy hierarchy, FaithfulSteps steps, SignalReader signals,
               Timescale timescale, std::optional<FileStamp> stamp)
      : h_(std::move(hierarchy)), steps_(std::move(steps)), signals_(std::move(signals)),
        timescale_(timescale), stamp_(std::move(stamp)), built_(h_.signals.size()),
        failures_(h_.signals.size()), once_(std::make_unique<std::once_flag[]>(h_.signals.size())) {
  }

  const NameTable &names() const override { return h_.names; }
  uint32_t unknown_width() const override { return 0; }
  const std::vector<uint64_t> &timestamps() const override { return steps_.timestamps; }
  std::optional<Timescale> timescale() const override { return timescale_; }
  size_t id_bound() const override { return h_.signals.size(); }
  const Column *column(SignalId id) const override {
    if (id >= h_.signals.size()) return nullptr;
    std::call_once(once_[id], [&] {
      SignalReader::Scratch scratch;
      build(id, scratch);
    });
    if (!failures_[id].empty()) throw TraceReadError(failures_[id]);
    return built_[id].column(0);
  }

  // Builds the columns on every core, each thread a run of ascending ids (so that it walks
  // each block's chain index about once); a failure is reported by column() when it is read.
  void prepare_columns(const std::vector<SignalId> &ids) const override {
    std::vector<SignalId> todo;
    for (const SignalId id : ids)
      if (id < h_.signals.size()) todo.push_back(id);
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, todo.size()), [&](const auto &range) {
      SignalReader::Scratch scratch;
      for (size_t k = range.begin(); k != range.end(); ++k)
        std::call_once(once_[todo[k]], [&] { build(todo[k], scratch); });
    });
  }

private:
  // The signal's changes in order, each at its step, then held to the end: the column the
  // whole-file faithful reading gives (values set in index order, then filled forward).
  void build(SignalId id, SignalReader::Scratch &scratch) const {
    const FaithfulSignal &s = h_.signals[id];
    const size_t n = steps_.timestamps.size();
    if (n == 0 || s.handle == 0 || s.handle > signals_.reader().signal_count()) return;
    if (stamp_ && !stamp_->unchanged()) {
      failures_[id] = "FST signals: " + errors::file_changed().message;
      return;
    }
    // Built aside and moved in whole: a build that throws (out of memory) leaves nothing
    // behind, and the next call starts afresh.
    SignalStore out;
    FaithfulConverter convert;
    StepCursor step(steps_);
    const EnumTable *enums = h_.table_of(s);
    const Status st = signals_.read(
        s.handle,
        [&](const Value &v) {
          out.set_before_fill(0, step.step(v.step), convert.view(v, s, enums));
        },
        scratch);
    if (!st.ok()) {
      failures_[id] = "FST signals: " + st.text();
      return;
    }
    out.forward_fill_through(n - 1);
    out.seal(/*release=*/false);
    built_[id] = std::move(out);
  }

  FaithfulHierarchy h_;
  FaithfulSteps steps_;
  SignalReader signals_;
  Timescale timescale_;
  std::optional<FileStamp> stamp_;
  // Per signal id, written once under its flag.
  mutable std::vector<SignalStore> built_; // one single-column store
  mutable std::vector<std::string> failures_;
  std::unique_ptr<std::once_flag[]> once_;
};

Result<TracePtr> open(Result<Reader> opened, std::optional<FileStamp> stamp) {
  if (!opened.ok()) return Error{"FST open: " + opened.error()};
  Reader &reader = opened.value();
  auto hierarchy = read_faithful_hierarchy(reader);
  if (!hierarchy.ok()) return Error{"FST hierarchy: " + hierarchy.error()};
  const Timescale timescale = timescale_from_exponent(reader.header().timescale_exponent);
  // The steps replace the time table, which the signals are read without.
  auto table = reader.take_time_table();
  FaithfulSteps steps(table ? std::move(*table) : std::vector<uint64_t>{0});
  if (!reader.maps_file()) stamp.reset(); // nothing to guard: the bytes are a copy
  auto signals = SignalReader::open(std::move(reader));
  if (!signals.ok()) return Error{"FST signals: " + signals.error()};
  return TracePtr(std::make_shared<LazyFstTrace>(std::move(hierarchy.value()), std::move(steps),
                                                 std::move(signals.value()), timescale,
                                                 std::move(stamp)));
}

// A failed opening's message, with what the block layout tells about where the file went wrong.
Result<TracePtr> explained(Result<TracePtr> opened, Bytes data) {
  if (opened.ok()) return opened;
  const std::string damage = describe_damage(data);
  if (damage.empty()) return opened;
  return Error{opened.error() + " (" + damage + ")"};
}

} // namespace

Result<TracePtr> open_faithful(const std::string &path) {
  const int fd = open_for_reading(path);
  if (fd < 0) return Error{"Failed to open " + path + ": " + std::strerror(errno)};
  std::optional<FileStamp> stamp(std::in_place, path, fd);
  auto opened = open(Reader::open_fd(fd), std::move(stamp));
  if (!opened.ok()) {
    MappedFile file;
    if (file.load(fd)) opened = explained(std::move(opened), file.bytes());
  }
  ::close(fd);
  return opened;
}

Result<TracePtr> open_faithful_bytes(std::span<const uint8_t> bytes) {
  return explained(open(Reader::open_bytes(bytes), std::nullopt), bytes);
}

} // namespace wavesift::fst
