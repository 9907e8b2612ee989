// The lazy faithful FST trace against the whole-file reading it replaces: the same names, widths,
// time steps, time unit and every value at every index, whatever order and threads build the
// columns in; and damaged chains met after opening reported by the calls that need them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include "fst_writer.hpp"
#include "json_dump.hpp"
#include "name_lookup.hpp"
#include "readers/fst/faithful.hpp"
#include "readers/fst/fst.hpp"
#include "test_values.hpp"
#include "trace/read_error.hpp"

namespace {

namespace fs = std::filesystem;
namespace w = fst_writer;
using namespace wavesift;
using namespace wavesift::fst;

// The oracle: every signal block by block through Reader::read_value_changes (the exact
// loader's path), each value converted by the faithful rules and set at its step, then the
// columns filled forward one index at a time.
struct WholeFile {
  FaithfulHierarchy h;
  std::vector<uint64_t> timestamps;
  std::optional<Timescale> timescale;
  SignalStore store;
};

WholeFile read_whole(Result<Reader> opened) {
  WholeFile out;
  if (!opened.ok()) {
    ADD_FAILURE() << opened.error();
    return out;
  }
  Reader &reader = opened.value();
  auto h = read_faithful_hierarchy(reader);
  if (!h.ok()) {
    ADD_FAILURE() << h.error();
    return out;
  }
  out.h = std::move(h.value());
  out.timescale = timescale_from_exponent(reader.header().timescale_exponent);
  const std::vector<uint64_t> table = *reader.time_table();
  const FaithfulSteps steps(table);
  out.timestamps = steps.timestamps;
  std::vector<size_t> step_of(table.size());
  for (size_t k = 0, s = 0; k < table.size(); ++k)
    step_of[k] = s += k > 0 && table[k] != table[k - 1];
  std::unordered_map<uint32_t, SignalId> by_handle;
  for (SignalId id = 0; id < out.h.signals.size(); ++id)
    by_handle.emplace(out.h.signals[id].handle, id);
  FaithfulConverter convert;
  const Status s = reader.read_value_changes(
      [&](uint64_t, uint32_t handle, const Value &v) {
        const auto it = by_handle.find(handle);
        if (it == by_handle.end()) return;
        const FaithfulSignal &sig = out.h.signals[it->second];
        out.store.set_before_fill(it->second, step_of[v.step],
                                  convert.view(v, sig, out.h.table_of(sig)));
      },
      /*whole_first_frame=*/true);
  EXPECT_TRUE(s.ok()) << s.text();
  for (size_t i = 1; i < out.timestamps.size(); ++i)
    out.store.forward_fill(i);
  out.store.seal();
  return out;
}

// Builds every column from several threads at once, each in its own random order, so that
// threads race for the same columns.
void build_from_threads(const Trace &t, unsigned seed) {
  std::vector<SignalId> ids(t.id_bound());
  std::iota(ids.begin(), ids.end(), SignalId{0});
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      std::vector<SignalId> order = ids;
      std::shuffle(order.begin(), order.end(), std::mt19937(seed + k));
      for (const SignalId id : order)
        t.column(id);
    });
  for (std::thread &th : threads)
    th.join();
}

// All ids in a random order, some twice, for prepare_columns.
std::vector<SignalId> shuffled_ids(const Trace &t, unsigned seed) {
  std::vector<SignalId> ids(t.id_bound());
  std::iota(ids.begin(), ids.end(), SignalId{0});
  ids.insert(ids.end(), ids.begin(), ids.begin() + ids.size() / 2);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  return ids;
}

// Equal values; reals bit for bit, so that NaN (which real files hold) equals itself.
bool same_value(const ValueView &a, const ValueView &b) {
  if (a.tag == Tag::Real && b.tag == Tag::Real) return std::memcmp(&a.real, &b.real, 8) == 0;
  return values_equal(a, b);
}

void expect_same(const WholeFile &want, const Trace &got) {
  EXPECT_EQ(got.names().signal_names(), want.h.names.signal_names());
  EXPECT_EQ(got.names().scopes(), want.h.names.scopes());
  ASSERT_EQ(got.timestamps(), want.timestamps);
  EXPECT_EQ(got.timescale(), want.timescale);
  for (const std::string &name : want.h.names.signal_names()) {
    EXPECT_EQ(got.signal_id(name), test_support::id_at(want.h.names, name)) << name;
    EXPECT_EQ(got.signal_width(name), test_support::width_at(want.h.names, name)) << name;
  }
  const size_t n = want.timestamps.size();
  ASSERT_EQ(got.id_bound(), want.h.signals.size());
  for (SignalId id = 0; id < got.id_bound(); ++id) {
    const Column *g = got.column(id);
    const Column *w = want.store.column(id);
    ASSERT_EQ(g == nullptr, w == nullptr) << "id " << id;
    ColumnCursor gc(g), wc(w);
    int mismatches = 0;
    for (size_t i = 0; i < n; ++i)
      if (!same_value(gc.at(i), wc.at(i)) && mismatches++ < 3)
        ADD_FAILURE() << "id " << id << " index " << i << ": "
                      << json_dump::describe(to_value(gc.at(i))) << " against "
                      << json_dump::describe(to_value(wc.at(i)));
  }
}

// Each file three ways: columns built from racing threads, through prepare_columns, and one
// at a time in a random order.
void check_file(const std::string &path) {
  const WholeFile want = read_whole([&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    auto r = Reader::open_fd(fd);
    ::close(fd);
    return r;
  }());
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    auto lazy = open_faithful(path);
    ASSERT_TRUE(lazy.ok()) << lazy.error();
    const Trace &t = *lazy.value();
    if (way == 0) build_from_threads(t, 7);
    if (way == 1) t.prepare_columns(shuffled_ids(t, 11));
    if (way == 2)
      for (const SignalId id : shuffled_ids(t, 13))
        t.column(id);
    expect_same(want, t);
  }
}

std::vector<std::string> fst_files() {
  std::vector<std::string> out;
  const fs::path corpus(WAVESIFT_CORPUS_DIR);
  const fs::path fixtures = fs::path(__FILE__).parent_path() / "fixtures" / "fst";
  for (const fs::path &dir : {corpus, corpus.parent_path() / "sim", fixtures}) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".fst" && e.path().filename().string().rfind("crash-", 0))
        out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class FstLazyFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(FstLazyFiles, EqualsTheWholeFileReading) {
  check_file(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, FstLazyFiles, ::testing::ValuesIn(fst_files()),
                         [](const auto &info) {
                           return test_support::param_name(
                               fs::path(info.param).parent_path().filename().string() + "_" +
                               fs::path(info.param).filename().string());
                         });

// Many signals (several index strides), every kind of chain-index entry in each block kind:
// chains, runs of absent handles, aliases of chains, of absent handles and of aliases.
w::File many_signals(uint8_t block_type, w::Pack pack, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  w::File f;
  const size_t handles = 300;
  const uint32_t kinds[] = {1, 1, 4, 70, 0, 0xFFFFFFFF};
  f.hierarchy.scope("top");
  for (size_t k = 0; k < handles; ++k) {
    const uint32_t g = kinds[pick(std::size(kinds))];
    f.geometry.push_back(g);
    f.hierarchy.var("s" + std::to_string(k),
                    g == 0            ? 64
                    : g == 0xFFFFFFFF ? 0
                                      : g,
                    g == 0            ? 3
                    : g == 0xFFFFFFFF ? 21
                                      : 16);
  }
  f.hierarchy.var("alias_of_s5", f.geometry[5] == 0 ? 64 : 1, 16, 6);
  f.hierarchy.upscope();
  const auto value = [&](uint32_t g) {
    if (g == 0) return w::real_bytes(static_cast<double>(pick(1000)) / 8);
    if (g == 0xFFFFFFFF) return std::string("t") + std::to_string(pick(50));
    std::string v(g, '0');
    for (char &c : v)
      c = "0101xz"[pick(6)];
    return v;
  };
  uint64_t time = 0;
  for (int b = 0; b < 3; ++b) {
    w::Block blk;
    blk.type = block_type;
    blk.pack = pack;
    blk.start = time;
    for (int k = 0; k < 12; ++k)
      blk.times.push_back(time += k == 0 && b > 0 ? 0 : 1 + pick(3));
    blk.end = time;
    for (size_t k = 0; k < handles; ++k)
      if (f.geometry[k] != 0xFFFFFFFF) blk.frame += value(f.geometry[k]);
    blk.chains.resize(handles);
    blk.alias_of.assign(handles, -1);
    for (size_t k = 0; k < handles; ++k) {
      const size_t roll = pick(10);
      if (roll < 3) continue; // absent in this block (runs form where neighbours are too)
      if (roll == 3) {
        // A writer aliases identical chains, so of signals stored alike; the target may be
        // absent in this block or an alias itself.
        std::vector<int64_t> alike;
        for (size_t j = 0; j < k; ++j)
          if (f.geometry[j] == f.geometry[k]) alike.push_back(static_cast<int64_t>(j));
        if (!alike.empty()) {
          blk.alias_of[k] = alike[pick(alike.size())];
          continue;
        }
      }
      uint64_t at = 0;
      for (size_t c = 1 + pick(4); c > 0; --c) {
        at += pick(4); // repeats an index now and then: the last value there holds
        if (at >= blk.times.size()) break;
        blk.chains[k].push_back({at, value(f.geometry[k])});
      }
    }
    f.blocks.push_back(blk);
  }
  f.end = time;
  return f;
}

TEST(FstLazy, ManySignalsEveryIndexEntryKind) {
  const std::string dir = ::testing::TempDir();
  const struct {
    uint8_t block_type;
    w::Pack pack;
  } cases[] = {{1, w::Pack::Zlib}, {5, w::Pack::Lz4}, {8, w::Pack::FastLz}, {8, w::Pack::Raw}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.block_type));
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const w::Bytes image = w::build(many_signals(c.block_type, c.pack, seed));
      const std::string path = dir + "/fst_lazy_many.fst";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char *>(image.data()),
                 static_cast<std::streamsize>(image.size()));
      check_file(path);
      fs::remove(path);
    }
  }
}

// Two signals over two blocks, for the damage cases.
w::File two_signals(w::Pack pack) {
  w::File f;
  f.end = 30;
  f.hierarchy.scope("top");
  f.hierarchy.var("a", 1);
  f.hierarchy.var("b", 4);
  f.hierarchy.upscope();
  f.geometry = {1, 4};
  w::Block b1, b2;
  b1.pack = b2.pack = pack;
  b1.end = 10, b1.times = {0, 10};
  b1.frame = "00000";
  b1.chains = {{{1, "1"}}, {{1, "0011"}}};
  b2.start = 10, b2.end = 30, b2.times = {10, 20, 30};
  b2.frame = "10011";
  b2.chains = {{{1, "0"}, {2, "1"}}, {{2, "1111"}}};
  f.blocks = {b1, b2};
  return f;
}

// Where `part` first occurs in `image`, after `from`.
size_t find(const w::Bytes &image, const w::Bytes &part, size_t from = 0) {
  const auto it = std::search(image.begin() + from, image.end(), part.begin(), part.end());
  EXPECT_NE(it, image.end());
  return static_cast<size_t>(it - image.begin());
}

// The second block's chain of b, unpacked, and where it lies in an image with raw chains: it
// is the block's last chain, so the index follows it, beginning with a's entry (offset 1).
const w::Bytes kChainB2 = w::encode_chain(two_signals(w::Pack::Raw).blocks[1].chains[1], 4);
size_t raw_chain_b2(const w::Bytes &image) {
  w::Bytes with_index = kChainB2;
  with_index.push_back((1 << 1) | 1);
  return find(image, with_index);
}

TEST(FstLazy, DamagedChainFailsTheCallsThatNeedIt) {
  const struct {
    const char *what;
    w::Pack pack;
    std::function<void(w::Bytes &)> damage;
    std::string error;
  } cases[] = {
      {"zlib", w::Pack::Zlib,
       [](w::Bytes &b) {
         const size_t at = find(b, w::zlib(kChainB2));
         b[at] = 0x78, b[at + 1] = 0xff;
       },
       "FST signals: failed to decompress with zlib"},
      {"lz4", w::Pack::Lz4, [](w::Bytes &b) { b[find(b, w::lz4(kChainB2))] = 0xff; },
       "FST signals: failed to decompress with lz4"},
      {"past the table", w::Pack::Raw,
       [](w::Bytes &b) { b[raw_chain_b2(b)] = 9 << 1; }, // a time index beyond the block's 3
       "FST signals: I/O operation failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    w::Bytes image = w::build(two_signals(c.pack));
    c.damage(image);
    auto opened = open_faithful_bytes(image);
    ASSERT_TRUE(opened.ok()) << opened.error(); // the damage lies past what opening reads
    const Trace &t = *opened.value();
    const SignalId a = *t.signal_id("top.a"), b = *t.signal_id("top.b");
    t.prepare_columns({a, b}); // a hint: it reports nothing
    EXPECT_EQ(t.signal_values_range("top.a", 0, 4),
              (std::vector<SignalValue>{SignalValue::of_int(0), SignalValue::of_int(1),
                                        SignalValue::of_int(0), SignalValue::of_int(1)}));
    // Every call that needs b fails the same way, from any thread.
    std::vector<std::string> errors(3);
    std::vector<std::thread> threads;
    for (std::string &e : errors)
      threads.emplace_back([&] {
        try {
          t.column(b);
        } catch (const TraceReadError &x) {
          e = x.what();
        }
      });
    for (std::thread &th : threads)
      th.join();
    for (const std::string &e : errors)
      EXPECT_EQ(e, c.error);
    EXPECT_THROW(t.signal_value("top.b", 0), TraceReadError);
  }
}

// Damage that opening meets (a block's chain index, the first frame) fails the open.
TEST(FstLazy, DamageInTheIndexOrFrameFailsTheOpen) {
  const struct {
    const char *what;
    std::function<void(w::Bytes &)> damage;
    std::string error;
  } cases[] = {
      // b's offset delta 0: its chain would start where a's does.
      {"index", [](w::Bytes &b) { b[raw_chain_b2(b) + kChainB2.size() + 1] = 1; },
       "FST signals: I/O operation failed"},
      {"frame",
       [](w::Bytes &b) {
         b[find(b, w::zlib(w::Bytes{'0', '0', '0', '0', '0'}))] = 0;
       },
       "FST signals: failed to decompress with zlib"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    w::Bytes image = w::build(two_signals(w::Pack::Raw));
    c.damage(image);
    auto lazy = open_faithful_bytes(image);
    ASSERT_FALSE(lazy.ok());
    EXPECT_EQ(lazy.error(), c.error);
  }
}

// A file rewritten in place after opening is not read (it could end before the pages the
// trace maps, a fault on access); one replaced by a new file, or removed, still reads as it
// was.
TEST(FstLazy, FileChangedOnDisk) {
  const std::string dir = ::testing::TempDir();
  const w::Bytes image = w::build(two_signals(w::Pack::Zlib));
  const auto write = [&](const std::string &path, const w::Bytes &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  const std::string path = dir + "/fst_lazy_changed.fst", other = dir + "/fst_lazy_other.fst";

  write(path, image);
  auto rewritten = open_faithful(path);
  ASSERT_TRUE(rewritten.ok()) << rewritten.error();
  write(path, w::Bytes(image.begin(), image.begin() + 100)); // the same file, cut short
  try {
    rewritten.value()->column(0);
    ADD_FAILURE() << "no error";
  } catch (const TraceReadError &e) {
    EXPECT_EQ(std::string(e.what()),
              "FST signals: The FST file changed on disk after it was opened.");
  }

  // Opened by a relative path, checked after the working directory changed.
  write(path, image);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  auto relative = open_faithful("fst_lazy_changed.fst");
  fs::current_path(cwd);
  ASSERT_TRUE(relative.ok()) << relative.error();
  write(path, w::Bytes(image.begin(), image.begin() + 100));
  EXPECT_THROW(relative.value()->column(0), TraceReadError);

  write(path, image);
  auto replaced = open_faithful(path);
  ASSERT_TRUE(replaced.ok());
  write(other, w::Bytes(image.begin(), image.begin() + 100));
  fs::rename(other, path);
  EXPECT_EQ(replaced.value()->signal_value("top.b", 3), SignalValue::of_int(0xF));
  fs::remove(path);
  EXPECT_EQ(replaced.value()->signal_value("top.a", 1), SignalValue::of_int(1));
}

} // namespace

namespace {

w::Bytes corpus_bytes(const std::string &name) {
  std::ifstream in(std::string(WAVESIFT_CORPUS_DIR) + "/" + name, std::ios::binary);
  return w::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A file cut short fails with the reader's text, which the faithful opening follows with where
// the block layout shows the file ends; the exact loader's message stays the reader's alone.
// The file: a header (bytes 0..329, announcing one value-change block), the value-change block
// (330..2148), geometry (2149..2189) and hierarchy (2190..2429).
TEST(FstLazy, FileCutShortSaysWhereItEnds) {
  const w::Bytes whole = corpus_bytes("counter.iverilog.fst");
  ASSERT_EQ(whole.size(), 2430u);
  const std::string vc_missing = "it holds no complete value-change blocks of the 1 its header "
                                 "announces";
  const struct {
    size_t size;
    std::string exact, faithful;
  } cases[] = {
      {200, "FST open: I/O operation failed",
       "FST open: I/O operation failed (the file is truncated at byte 200: its header block at "
       "byte 0 runs to byte 330)"},
      {5, "FST open: I/O operation failed",
       "FST open: I/O operation failed (the file is truncated at byte 5, in the length of its "
       "header block at byte 0)"},
      {330, "FST open: The FST file is incomplete: geometry block is missing.",
       "FST open: The FST file is incomplete: geometry block is missing. (the file ends at byte "
       "330, after its header block at byte 0; " +
           vc_missing + ")"},
      {2148, "FST open: I/O operation failed",
       "FST open: I/O operation failed (the file is truncated at byte 2148: its value-change "
       "block at byte 330 runs to byte 2149; " +
           vc_missing + ")"},
      {2190, "FST open: The FST file is incomplete: hierarchy block is missing.",
       "FST open: The FST file is incomplete: hierarchy block is missing. (the file ends at byte "
       "2190, after its geometry block at byte 2149)"},
      {2429, "FST hierarchy: I/O operation failed",
       "FST hierarchy: I/O operation failed (the file is truncated at byte 2429: its hierarchy "
       "block at byte 2190 runs to byte 2430)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    const w::Bytes cut(whole.begin(), whole.begin() + static_cast<long>(c.size));
    auto exact = from_bytes(cut);
    ASSERT_FALSE(exact.ok());
    EXPECT_EQ(exact.error(), c.exact);
    auto faithful = open_faithful_bytes(cut);
    ASSERT_FALSE(faithful.ok());
    EXPECT_EQ(faithful.error(), c.faithful);
  }

  // A writer stopped while writing a block; the gzip wrapper cut short.
  w::Bytes unfinished(whole.begin(), whole.begin() + 2149);
  unfinished.insert(unfinished.end(), {255, 0, 0, 0, 0, 0, 0, 0, 0});
  auto stopped = open_faithful_bytes(unfinished);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "FST open: The FST file is incomplete: geometry block is missing. "
                             "(the writer did not finish it: its block at byte 2149 is still "
                             "being written)");
  const w::Bytes wrapped = corpus_bytes("counter.iverilog.vcd2fst-zlib-gzwrap.fst");
  ASSERT_EQ(wrapped.size(), 2097u);
  auto cut_wrapper = open_faithful_bytes(w::Bytes(wrapped.begin(), wrapped.begin() + 400));
  ASSERT_FALSE(cut_wrapper.ok());
  EXPECT_TRUE(cut_wrapper.error().ends_with(
      " (the file is truncated at byte 400: its gzip wrapper block at byte 0 runs to byte 2097)"))
      << cut_wrapper.error();

  // Damage inside a whole layout adds nothing.
  w::Bytes unknown = whole;
  unknown[2190] = 9;
  auto refused = open_faithful_bytes(unknown);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "FST open: Unexpected block type");
}
