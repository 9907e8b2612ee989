/*
 * Exercises the line-by-line VCD reader through parse and from_file. It covers declarations and
 * scope naming, each kind of value line, time lines and how values carry over from one index to
 * the next, line endings and Unicode white space, the fast word splitter, file errors, and random
 * input. Most tests build text from kHeader, load it, and query the shared trace by full signal
 * name and index.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

#include "readers/vcd/vcd.hpp"
#include "readers/vcd/words.hpp"
#include "test_values.hpp"

using namespace wavesift;
using wavesift::test_support::logic;

namespace {

TracePtr load(std::string_view text) {
  auto r = vcd::parse(text);
  EXPECT_TRUE(r.ok());
  return share(std::move(r.value()));
}

// Three codes under scope top: ! is the one-bit clk, # the eight-bit data whose range is dropped
// from its name, and % a real.
constexpr const char *kHeader = "$scope module top $end\n"
                                "$var wire 1 ! clk $end\n"
                                "$var wire 8 # data [7:0] $end\n"
                                "$var real 64 % r $end\n"
                                "$upscope $end\n";

} // namespace

TEST(Vcd, SmallDump) {
  auto t =
      load("$scope module top $end\n$var wire 1 ! clk $end\n$upscope $end\n#0\n1!\n#5\n#7\n0!\n");
  EXPECT_EQ(t->names().signal_names(), std::vector<std::string>{"top.clk"});
  EXPECT_EQ(t->names().scopes(), std::vector<std::string>{"top"});
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{0, 5, 7}));
  // Time 5 carries no change, yet index 1 still reads 1, since a value holds until its next
  // change. Past the last index the value is none and the timestamp 0, and names match only with
  // exact case.
  EXPECT_EQ(t->signal_value("top.clk", 0), SignalValue::of_int(1));
  EXPECT_EQ(t->signal_value("top.clk", 1), SignalValue::of_int(1));
  EXPECT_EQ(t->signal_value("top.clk", 2), SignalValue::of_int(0));
  EXPECT_TRUE(t->signal_value("top.clk", 3).is_none());
  EXPECT_EQ(t->timestamp(3), 0u);
  EXPECT_EQ(t->signal_width("top.clk"), 1u);
  EXPECT_EQ(t->signal_width("TOP.clk"), 0u);
  EXPECT_FALSE(t->signal_id("top.CLK"));
}

TEST(Vcd, ValueLines) {
  struct Case {
    const char *line;
    const char *name;
    SignalValue expected;
  };
  // A vector takes its code after exactly one space, so a tab or a missing code drops the line.
  // Unparsable reals give 0.0 and overflow gives infinity. On a scalar, z and Z give logic z while
  // X gives no value. A scalar's code is everything after its first byte, so "1 !" looks up an
  // unknown code.
  const Case cases[] = {
      {"b1x01 #", "top.data", logic("1x01")},
      {"b101 #", "top.data", SignalValue::of_int(5)},
      {"B101 #", "top.data", SignalValue::of_int(5)},
      {"b101", "top.data", SignalValue()},    // no code: ignored
      {"b101\t#", "top.data", SignalValue()}, // only a space separates
      {"b #", "top.data", SignalValue()},
      {"r2.5e1 %", "top.r", SignalValue::of_real(25.0)},
      {"rabc %", "top.r", SignalValue::of_real(0.0)},
      {"r-INF %", "top.r", SignalValue::of_real(-INFINITY)},
      {"r1e999 %", "top.r", SignalValue::of_real(INFINITY)},
      {"r.5 %", "top.r", SignalValue::of_real(0.5)},
      {"z!", "top.clk", logic("z")},
      {"Z!", "top.clk", logic("z")},
      {"X!", "top.clk", SignalValue()},
      {"1!", "top.clk", SignalValue::of_int(1)},
      {"1 !", "top.clk", SignalValue()}, // the code is the rest of the line, space included
      {"1?", "top.clk", SignalValue()},  // unknown code
      {"s hello !", "top.clk", SignalValue()},
  };
  for (const Case &c : cases) {
    auto t = load(std::string(kHeader) + "#0\n" + c.line + "\n");
    EXPECT_EQ(t->signal_value(c.name, 0), c.expected) << c.line;
  }
  // NaN never compares equal, so it is checked with isnan instead of in the table.
  auto nan = load(std::string(kHeader) + "#0\nrNaN %\n");
  EXPECT_TRUE(std::isnan(nan->signal_value("top.r", 0).as_real()));
}

TEST(Vcd, Declarations) {
  // A width of abc reads as 1. mem[3] and mem[4] both become top.mem, and a reused code gives
  // pc_alias the same id as pc. A $var with too few tokens declares nothing. A nameless $scope
  // pushes nothing, so the next $upscope leaves lone at the root. Opening top again adds no second
  // scope.
  auto t = load("$scope module top $end\n"
                "$scope module cpu $end\n"
                "$var wire 32 a pc $end\n"
                "$upscope $end\n"
                "$var wire abc b d $end\n"
                "$var wire +4 c mem[3] $end\n"
                "$var wire 4 d mem[4] $end\n"
                "$var wire 8 a pc_alias $end\n"
                "$var wire 1 e\n" // too few tokens
                "$scope module\n" // pushes nothing...
                "$upscope $end\n" // ...but this pops top
                "$var wire 1 f lone $end\n"
                "$upscope $end\n"
                "$scope module top $end\n"
                "$upscope $end\n"
                "#0\n1c\n0d\n");
  EXPECT_EQ(t->names().scopes(), (std::vector<std::string>{"top", "top.cpu"}));
  EXPECT_EQ(t->names().signal_names(),
            (std::vector<std::string>{"top.cpu.pc", "top.d", "top.mem", "top.pc_alias", "lone"}));
  EXPECT_EQ(t->signal_width("top.d"), 1u);
  EXPECT_EQ(t->signal_width("top.cpu.pc"), 32u);
  EXPECT_EQ(t->signal_width("top.pc_alias"), 8u);
  EXPECT_EQ(t->signal_id("top.cpu.pc"), t->signal_id("top.pc_alias"));
  // The later declaration of a full name wins; the earlier code's values stay under its id.
  EXPECT_EQ(t->signal_width("top.mem"), 4u);
  EXPECT_EQ(t->signal_value("top.mem", 0), SignalValue::of_int(0));
  // Id 2 is code c, used by the earlier top.mem; its change to 1 stays there while the name now
  // reads code d.
  EXPECT_EQ(t->signal_value_by_id(2, 0), SignalValue::of_int(1));
}

TEST(Vcd, TimeLinesAndFill) {
  // Time lines that are no number or overflow 64 bits give time 0, a plus sign is accepted, and
  // times may go backward. A time line inside $comment still counts. b11 # lands at index 0 (from
  // #abc) and is carried to index 4.
  auto t = load(std::string(kHeader) + "1!\n#abc\nb11 #\n#+3\n#2\nx!\n#18446744073709551616\n"
                                       "$comment\n#9\n$end\n1!\n");
  // Values before the first time line are ignored; every time line opens an index.
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{0, 3, 2, 0, 9}));
  EXPECT_TRUE(t->signal_value("top.clk", 0).is_none());
  EXPECT_EQ(t->signal_value("top.data", 4), SignalValue::of_int(3));
  // An x on a scalar is NoValue and is not carried forward.
  EXPECT_TRUE(t->signal_value("top.clk", 3).is_none());
  EXPECT_EQ(t->signal_value("top.clk", 4), SignalValue::of_int(1));
}

TEST(Vcd, LineEndingsAndWhiteSpace) {
  const std::string lf = std::string(kHeader) + "#0\n1!\n#1\nb10 #\n";
  std::string crlf;
  for (char c : lf)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // U+00A0 and U+3000 are white space too; a last line without '\n' still counts.
  const std::string spaced = std::string(kHeader) + "\xc2\xa0#0\n\t1!\xe3\x80\x80\n#1\nb10 #";
  // All three forms must read alike: two indices, with clk 1 and data 2 at index 1.
  for (const std::string &text : {lf, crlf, spaced}) {
    auto t = load(text);
    EXPECT_EQ(t->max_index(), 1u);
    EXPECT_EQ(t->signal_value("top.clk", 1), SignalValue::of_int(1));
    EXPECT_EQ(t->signal_value("top.data", 1), SignalValue::of_int(2));
  }
  // Empty text still parses, giving no signals, max index 0 and timestamp 0.
  auto empty = load("");
  EXPECT_TRUE(empty->names().signal_names().empty());
  EXPECT_EQ(empty->max_index(), 0u);
  EXPECT_EQ(empty->timestamp(0), 0u);
}

// The ASCII splitter passes over long words eight bytes at a time: every kind of white space
// must still end a word wherever it falls in such a block, and control bytes that are no white
// space stay inside their word.
TEST(Vcd, SplitWordsOfAsciiLines) {
  // A word of 131 bytes spans many eight-byte blocks.
  const std::string digits(130, '1');
  const std::vector<std::string> lines = {
      "",
      "       ",
      "b0 !",
      "b" + digits + " !",
      "b" + digits + "\t%  ",
      "b0101010\v#",  // white space as the 9th byte
      "b01010101\f#", // as the 10th
      "b0101010101010\r$x",
      "  1234567\n8 abcdefghijklmnopq\x01rs\x1ftu",
      "s\x7f\x01\x02\x03\x04\x05\x06\x07\x08 x",
      std::string("ab\0cdefghijk l", 15),
  };
  for (const std::string &line : lines) {
    std::vector<std::string_view> got, want;
    vcd::split_words(line, true, got);
    // text::split_ws with no limit on the word count is the reference that the fast splitter must
    // match.
    text::split_ws(line, want, std::numeric_limits<size_t>::max());
    EXPECT_EQ(got, want) << line;
  }
}

TEST(Vcd, FileReading) {
  const std::string path = ::testing::TempDir() + "vcd_file_test.vcd";
  {
    std::ofstream out(path, std::ios::binary);
    // The 0xff line is skipped, so data has no value at index 0. The 3 MiB line must not stop the
    // reading, and the last line counts without a newline.
    out << kHeader << "#0\n1!\n"
        << "b1\xff #\n"                      // not UTF-8: skipped
        << std::string(3 << 20, 'c') << "\n" // a line of megabytes
        << "#1\n0!";
  }
  auto r = vcd::from_file(path);
  ASSERT_TRUE(r.ok());
  auto t = share(std::move(r.value()));
  EXPECT_EQ(t->max_index(), 1u);
  EXPECT_TRUE(t->signal_value("top.data", 0).is_none());
  EXPECT_EQ(t->signal_value("top.clk", 1), SignalValue::of_int(0));
  std::remove(path.c_str());

  // A missing file fails with its path and the system error text, and a directory fails too.
  auto missing = vcd::from_file("/nonexistent/x.vcd");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to open /nonexistent/x.vcd: No such file or directory");
  EXPECT_FALSE(vcd::from_file("/").ok());
}

TEST(Vcd, ArbitraryBytesNeverFail) {
  std::mt19937_64 rng(7);
  const std::string alphabet = "$#01xzbBrR! \n\r\t[]:.\xc2\xa0\xff\0abc";
  // Every third round uses bytes of any value and the others draw from the alphabet; parsing must
  // succeed each time.
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t n = rng() % 400;
    for (size_t k = 0; k < n; ++k)
      text += round % 3 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    auto r = vcd::parse(std::string(kHeader) + text);
    ASSERT_TRUE(r.ok());
    auto t = share(std::move(r.value()));
    // Querying every index up to one past the last must not fail.
    for (Index i = 0; i <= t->max_index() + 1; ++i)
      t->signal_value("top.data", i);
  }
}
