// Reading VCD by chunks on several threads gives exactly the trace of the line-by-line reading:
// real files and random ones full of corner cases, cut into tiny chunks at every kind of line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <tbb/task_arena.h>

#include "readers/vcd/chunked.hpp"

using namespace wavesift;

namespace {

namespace fs = std::filesystem;

constexpr Reading kReadings[] = {Reading::Exact, Reading::Faithful};

const char *name_of(Reading r) {
  return r == Reading::Exact ? "exact" : "faithful";
}

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Everything a reader hands over: names, scopes, ids, widths, times, the unit, and every
// column, both as run bytes and as the value at every index.
testing::AssertionResult same_trace(TraceData &expected, TraceData &actual) {
  auto differ = [](const char *what) { return testing::AssertionFailure() << what << " differ"; };
  const NameTable &en = expected.names, &an = actual.names;
  if (en.signal_names() != an.signal_names()) return differ("signal names");
  if (en.scopes() != an.scopes()) return differ("scopes");
  if (expected.timestamps != actual.timestamps) return differ("timestamps");
  if (en.ids() != an.ids()) return differ("ids");
  for (size_t k = 0; k < en.signal_count(); ++k)
    if (en.width(k) != an.width(k)) return differ("widths");
  if (expected.unknown_width != actual.unknown_width) return differ("unknown widths");
  if (expected.timescale != actual.timescale) return differ("time scales");
  expected.store.seal();
  actual.store.seal();
  if (expected.store.id_bound() != actual.store.id_bound()) return differ("id bounds");
  const Index indices = expected.timestamps.size() + 2;
  for (SignalId id = 0; id < expected.store.id_bound(); ++id) {
    const Column *e = expected.store.column(id), *a = actual.store.column(id);
    if (!e != !a) return differ("columns") << " (id " << id << ")";
    if (!e) continue;
    if (e->length != a->length || e->records != a->records ||
        std::vector<uint8_t>(e->bytes.data(), e->bytes.data() + e->bytes.size()) !=
            std::vector<uint8_t>(a->bytes.data(), a->bytes.data() + a->bytes.size()))
      return differ("column runs") << " (id " << id << ")";
    ColumnCursor ec(e), ac(a);
    for (Index i = 0; i < indices; ++i) {
      const ValueView ev = ec.at(i), av = ac.at(i);
      const bool both_nan =
          ev.tag == Tag::Real && av.tag == Tag::Real && std::isnan(ev.real) && std::isnan(av.real);
      if (!values_equal(ev, av) && !both_nan)
        return differ("values") << " (id " << id << ", index " << i << ")";
    }
  }
  return testing::AssertionSuccess();
}

// One reading with a plan, from text or from a file, on a pool of `threads` workers.
struct Read {
  TraceData trace;
  vcd::ChunkStats stats;
};

Read read_text(std::string_view text, Reading reading, vcd::ChunkPlan plan, int threads) {
  Read r;
  tbb::task_arena(threads).execute(
      [&] { r.trace = vcd::read_text(text, reading, plan, &r.stats); });
  return r;
}

Read read_file(const std::string &path, Reading reading, vcd::ChunkPlan plan, int threads) {
  Read r;
  tbb::task_arena(threads).execute([&] {
    auto loaded = vcd::read_file(path, reading, plan, &r.stats);
    EXPECT_TRUE(loaded.ok());
    if (loaded.ok()) r.trace = std::move(loaded.value());
  });
  return r;
}

constexpr vcd::ChunkPlan kByLines{0, 1};

std::vector<fs::path> real_files() {
  std::vector<fs::path> files;
  const fs::path corpus = WAVESIFT_CORPUS_DIR;
  for (const fs::path &dir : {corpus, corpus.parent_path() / "sim"})
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".vcd") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace

TEST(VcdChunked, RealFilesCutIntoTinyChunks) {
  const auto files = real_files();
  ASSERT_GE(files.size(), 13u);
  for (const fs::path &path : files) {
    const std::string text = slurp(path);
    for (const Reading reading : kReadings) {
      Read serial_file = read_file(path, reading, kByLines, 1);
      Read serial_text = read_text(text, reading, kByLines, 1);
      size_t placed = 0, replayed = 0;
      struct Cut {
        vcd::ChunkPlan plan;
        int threads;
      };
      for (const Cut cut : {Cut{{1, 8}, 2}, Cut{{13, 1}, 2}, Cut{{40, 3}, 3}, Cut{{97, 8}, 1}}) {
        const vcd::ChunkPlan plan = cut.plan;
        const std::string what = path.filename().string() + " " + name_of(reading) + " chunk " +
                                 std::to_string(plan.chunk_bytes);
        Read file = read_file(path, reading, plan, cut.threads);
        EXPECT_TRUE(same_trace(serial_file.trace, file.trace)) << what;
        Read in_memory = read_text(text, reading, plan, cut.threads);
        EXPECT_TRUE(same_trace(serial_text.trace, in_memory.trace)) << what;
        placed += file.stats.placed;
        replayed += file.stats.replayed;
      }
      // The file was cut many times, and most chunks were applied from their logs.
      EXPECT_GE(placed, 20u) << path << " " << name_of(reading);
      EXPECT_LE(4 * replayed, placed) << path << " " << name_of(reading);
    }
  }
}

namespace {

// Random VCD text that exercises what chunks must get right: aliases, repeated and backward
// times, x/z scalars, vectors with and without their space, values before the first time,
// $dumpvars and $comment blocks in the dump (with time and value lines inside comments),
// declarations after the first time, empty steps, CRLF, Unicode white space, very long lines,
// codes on the line after their value, and (for files) lines that are not UTF-8.
class RandomVcd {
public:
  explicit RandomVcd(uint64_t seed) : rng_(seed) {}

  std::string make() {
    out_.clear();
    crlf_ = chance(0.3);
    codes_.clear();
    line("$date " + word() + " $end");
    if (chance(0.5)) line("$comment");
    line(chance(0.5) ? "$timescale 10 ns $end" : "$timescale");
    if (chance(0.5)) line("1ps $end");
    declarations(chance(0.2) ? 100 + pick(100) : 3 + pick(8));
    line("$enddefinitions $end");
    if (chance(0.7)) values(pick(4)); // before the first time
    uint64_t t = 0;
    for (int n = 40 + pick(300); n-- > 0;)
      dump_item(t);
    if (chance(0.5)) out_ += "#" + std::to_string(t + 1); // no final '\n'
    return out_;
  }

private:
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  void line(const std::string &s) { out_ += s + (crlf_ && chance(0.8) ? "\r\n" : "\n"); }
  std::string word() { return "w" + std::to_string(pick(1000)); }
  std::string space() {
    switch (pick(8)) {
    case 0:
      return "\t";
    case 1:
      return "  ";
    case 2:
      return "\xc2\xa0"; // no-break space
    case 3:
      return "\xe2\x80\x83"; // em space
    default:
      return " ";
    }
  }

  std::string code() {
    if (!codes_.empty() && chance(0.95)) return codes_[pick(static_cast<int>(codes_.size()))];
    return chance(0.5) ? "?" : "never" + std::to_string(pick(5)); // unknown codes
  }
  std::string new_code() {
    std::string c;
    const int length = chance(0.1) ? 9 : 1 + pick(2); // some beyond the inline table
    for (int k = 0; k < length; ++k)
      c += static_cast<char>('!' + pick(94));
    if (c.front() == '$' || c.front() == '#') c.front() = 'q';
    return c;
  }

  void declarations(int count) {
    int depth = 0;
    for (int k = 0; k < count; ++k) {
      if (chance(0.3)) {
        line("$scope module " + (chance(0.8) ? "m" + std::to_string(pick(3)) : "") + " $end");
        ++depth;
      }
      var();
      if (depth > 0 && chance(0.3)) {
        line("$upscope $end");
        --depth;
      }
    }
    while (depth-- > 0)
      line("$upscope $end");
  }

  void var() {
    static const char *types[] = {"wire", "reg", "real", "string", "integer", "parameter"};
    const std::string type = types[pick(6)];
    const std::string width =
        chance(0.05) ? "abc" : std::to_string(1 + pick(chance(0.3) ? 130 : 8));
    const bool alias = !codes_.empty() && chance(0.2);
    const std::string c = alias ? codes_[pick(static_cast<int>(codes_.size()))] : new_code();
    if (!alias) codes_.push_back(c);
    std::string name = "s" + std::to_string(pick(12));
    if (chance(0.2)) name += "[" + std::to_string(pick(4)) + "]";
    if (chance(0.2)) name += " [7:0]";
    if (chance(0.2)) {
      line("$var " + type + " " + width);
      line(c + " " + name + " $end");
    } else {
      line("$var " + type + " " + width + " " + c + " " + name + " $end");
    }
  }

  std::string digits(int n) {
    static const char set[] = "0101010101xzXZuwlh-";
    std::string d;
    for (int k = 0; k < n; ++k)
      d += set[pick(sizeof set - 1)];
    return d;
  }

  void value() {
    switch (pick(9)) {
    case 0:
    case 1:
    case 2:
      return line(digits(1) + code());
    case 3:
      return line((chance(0.8) ? "b" : "B") + digits(1 + pick(12)) + space() + code());
    case 4: {
      const int what = pick(4);
      if (what == 0) return line("b" + digits(3) + code());                    // no space
      if (what == 1) return line("b " + code());                               // no digits
      if (what == 2) return line(space() + "b1" + space() + code() + space()); // padded
      line("b" + digits(4)); // code on the next line
      return line(code());
    }
    case 5:
      return line("r" + std::string(chance(0.8) ? "2.5e1" : "abc") + " " + code());
    case 6:
      return line("s" + word() + " " + code());
    case 7:
      return line("b" + digits(chance(0.5) ? 3000 : 70) + " " + code()); // long
    default:
      return line(digits(1) + code() + " " + digits(1) + code()); // two on one line
    }
  }
  void values(int n) {
    while (n-- > 0)
      value();
  }

  void dump_item(uint64_t &t) {
    switch (pick(20)) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const int step = pick(10);
      if (step == 0 && t > 0)
        t -= 1 + pick(static_cast<int>(std::min<uint64_t>(t, 5)));
      else if (step > 2)
        t += 1 + pick(100);
      return line("#" + std::to_string(t)); // step 1, 2: the same time again
    }
    case 4:
      return line(chance(0.5) ? "#abc" : "#");
    case 5:
      line("$dumpvars");
      values(pick(4));
      return line("$end");
    case 6:
      line("$comment");
      line("#" + std::to_string(t + 7) + " 1" + code()); // inside a comment
      line(chance(0.5) ? "b1 " + code() : "$var wire 1 % fake $end");
      return line("$end");
    case 7:
      if (chance(0.5)) return declarations(1); // after the first time
      line("$timescale " + std::string(chance(0.5) ? "1 us" : "100fs") + " $end");
      return;
    case 8:
      return line(chance(0.5) ? "" : space());
    case 9:
      if (!chance(0.3)) return value();
      return line(chance(0.5) ? "1\xff" + code() : "#\xfe" + std::to_string(t)); // not UTF-8
    case 10:
      return line("$comment " + std::string(4000, 'c') + " $end"); // a long line
    case 11:
      return line("#" + std::to_string(++t) + " " + digits(1) + code() + " $end"); // tokens
    default:
      return value();
    }
  }

  std::mt19937_64 rng_;
  std::string out_;
  bool crlf_ = false;
  std::vector<std::string> codes_;
};

} // namespace

TEST(VcdChunked, RandomTextsCutAtRandom) {
  const std::string path = testing::TempDir() + "vcd_chunked_random.vcd";
  size_t placed = 0, replayed = 0;
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    RandomVcd gen(seed);
    const std::string text = gen.make();
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
    }
    std::mt19937_64 rng(seed * 7919);
    for (const Reading reading : kReadings) {
      const vcd::ChunkPlan plan{1 + rng() % 300, 1 + rng() % 6};
      const int threads = 1 + static_cast<int>(rng() % 3);
      const std::string what = "seed " + std::to_string(seed) + " " + name_of(reading) + " chunk " +
                               std::to_string(plan.chunk_bytes) + " batch " +
                               std::to_string(plan.batch_chunks);
      Read serial = read_text(text, reading, kByLines, 1);
      Read chunked = read_text(text, reading, plan, threads);
      ASSERT_TRUE(same_trace(serial.trace, chunked.trace)) << what << " (text)";
      Read serial_file = read_file(path, reading, kByLines, 1);
      Read chunked_file = read_file(path, reading, plan, threads);
      ASSERT_TRUE(same_trace(serial_file.trace, chunked_file.trace)) << what << " (file)";
      placed += chunked.stats.placed + chunked_file.stats.placed;
      replayed += chunked.stats.replayed + chunked_file.stats.replayed;
    }
  }
  std::remove(path.c_str());
  // The logs did the work, and the fallback was needed too.
  EXPECT_GT(placed, 4 * replayed);
  EXPECT_GT(replayed, 100u);
}

TEST(VcdChunked, DefaultPlanOnMegabytes) {
  // A plain dump, as simulators write them: declarations, then only time and value lines.
  std::string text = "$timescale 1ns $end\n$scope module top $end\n";
  for (int k = 0; k < 300; ++k)
    text += "$var wire " + std::to_string(k % 3 ? 1 : 16) + " c" + std::to_string(k) + " s" +
            std::to_string(k) + " $end\n";
  text += "$upscope $end\n$enddefinitions $end\n";
  std::mt19937_64 rng(5);
  for (uint64_t t = 0; text.size() < (3 << 19); t += 1 + rng() % 3) {
    text += "#" + std::to_string(t) + "\n";
    for (int n = rng() % 20; n-- > 0;) {
      const int k = static_cast<int>(rng() % 300);
      if (k % 3)
        text += "01xz"[rng() % 4] + ("c" + std::to_string(k)) + "\n";
      else
        text += "b" + std::to_string(rng() % 2) + "x1 c" + std::to_string(k) + "\n";
    }
  }
  const std::string path = testing::TempDir() + "vcd_chunked_large.vcd";
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  for (const Reading reading : kReadings) {
    Read serial = read_text(text, reading, kByLines, 1);
    Read chunked = read_text(text, reading, vcd::ChunkPlan{}, 2);
    EXPECT_TRUE(same_trace(serial.trace, chunked.trace)) << name_of(reading);
    EXPECT_EQ(chunked.stats.placed, 3u); // 1.5 MB in chunks of 512 KB
    EXPECT_EQ(chunked.stats.replayed, 0u);
    Read serial_file = read_file(path, reading, kByLines, 1);
    Read chunked_file = read_file(path, reading, vcd::ChunkPlan{}, 2);
    EXPECT_TRUE(same_trace(serial_file.trace, chunked_file.trace)) << name_of(reading);
  }
  std::remove(path.c_str());
}

TEST(VcdChunked, EveryCutOfSmallFixtures) {
  const std::string head = "$scope module top $end\n$var wire 1 ! a $end\n"
                           "$var wire 4 \" v $end\n$var wire 1 ! a_alias $end\n$upscope $end\n"
                           "$enddefinitions $end\n";
  const std::string fixtures[] = {
      // Values before the first time; a time that is no number; equal and backward times.
      head + "1!\nb1010 \"\n#abc\n0!\n#5\n1!\n#5\n#5\nb1x \"\n#3\n0!\n#3\n",
      // A comment whose lines look like time and value lines; a code on the next line.
      head + "#0\n1!\n$comment\n#99\n0!\nb1111 \"\n$end\n#1\nb0101\n\"\n#2 0! b1 \" $end\n",
      // Declarations after the first time, with changes of the new code before and after.
      head + "#0\n1%\n#1\n$scope module late $end\n$var wire 1 % b $end\n$upscope $end\n1%\n"
             "#2\n0%\n$var wire 2 ! a $end\n#3\n1!\n",
      // The time unit and a dump block in the dump; CRLF; white space all around.
      head + "#0\r\n$dumpvars\r\n 1! \r\n\tb11 \"\r\n$end\r\n$timescale 1 us $end\r\n"
             "#7\r\n\r\n  \r\nx!\r\nz!\r\n#8\r\n",
      // Lines that are not UTF-8 (skipped in files), the first time line among them.
      head + "#\xfe\n1!\nb11 \"\n#1\n0\xff!\n1!\n#2\xc3\n#3\n",
  };
  const std::string path = testing::TempDir() + "vcd_chunked_fixture.vcd";
  for (const std::string &text : fixtures) {
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
    }
    for (const Reading reading : kReadings) {
      Read serial = read_text(text, reading, kByLines, 1);
      Read serial_file = read_file(path, reading, kByLines, 1);
      for (size_t chunk = 1; chunk <= text.size() / 2; ++chunk)
        for (const size_t batch : {1, 4}) {
          const vcd::ChunkPlan plan{chunk, batch};
          Read chunked = read_text(text, reading, plan, 2);
          ASSERT_TRUE(same_trace(serial.trace, chunked.trace))
              << name_of(reading) << " chunk " << chunk << " batch " << batch << "\n"
              << text;
          Read chunked_file = read_file(path, reading, plan, 2);
          ASSERT_TRUE(same_trace(serial_file.trace, chunked_file.trace))
              << name_of(reading) << " file, chunk " << chunk << " batch " << batch << "\n"
              << text;
        }
    }
  }
  std::remove(path.c_str());
}

TEST(VcdChunked, ByteSoupReadsAlike) {
  const std::string head = "$scope module top $end\n$var wire 1 ! a $end\n"
                           "$var wire 8 # d [7:0] $end\n$upscope $end\n#0\n";
  std::string alphabet = "$#01xzbBrRs! \n\r\t[]:.\xc2\xa0\xff$end $var $comment #5 \n";
  alphabet += '\0';
  std::mt19937_64 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::string text = head;
    for (size_t n = rng() % 600; n-- > 0;)
      text += alphabet[rng() % alphabet.size()];
    for (const Reading reading : kReadings) {
      const vcd::ChunkPlan plan{1 + rng() % 40, 1 + rng() % 4};
      Read serial = read_text(text, reading, kByLines, 1);
      Read chunked = read_text(text, reading, plan, 2);
      ASSERT_TRUE(same_trace(serial.trace, chunked.trace))
          << name_of(reading) << " round " << round << " chunk " << plan.chunk_bytes;
    }
  }
}
