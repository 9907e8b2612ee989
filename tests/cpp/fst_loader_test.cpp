// FST loading on files built block by block: names, ids and aliases, the time table and where
// changes land, every value encoding, pack type and block kind, and the failure messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fst_messages.hpp"
#include "fst_writer.hpp"
#include "json_dump.hpp"
#include "name_lookup.hpp"
#include "readers/fst/fst.hpp"

namespace {

using namespace wavesift;
namespace w = fst_writer;

// Builds the image and runs the exact loader on it. Only a successful result has its store sealed
// before the tests read columns from it; a failure comes back unchanged, so its message can be
// compared as is.
Result<TraceData> load(const w::File &f) {
  const w::Bytes b = w::build(f);
  auto r = fst::from_bytes(b);
  if (r.ok()) r.value().store.seal();
  return r;
}

SignalValue I(uint64_t v) {
  return SignalValue::of_int(v);
}
// Each character becomes one bit through logic_bit_from_char, in string order, so L("1x0z") keeps
// the digits as written.
SignalValue L(const std::string &s) {
  Bits b;
  for (char c : s)
    b.push_back(logic_bit_from_char(c));
  return SignalValue::of_logic(b);
}
SignalValue R(double d) {
  return SignalValue::of_real(d);
}
SignalValue T(const std::string &s) {
  return SignalValue::of_text(s);
}
// A default SignalValue, the value of an index that no change or frame has reached yet.
const SignalValue None;

// Reads a signal's whole column, from index 0 to the end of the time table, through the id its
// name maps to. An alias's name therefore reads its target's column.
std::vector<SignalValue> column(const TraceData &t, const std::string &name) {
  return t.store.get_range(test_support::id_at(t.names, name), 0, t.timestamps.size());
}

// top { clk (1 bit), bus (4 bits), r (real), s (string), clk2 = alias of clk }, one block.
w::File basic(w::Pack pack = w::Pack::Zlib, uint8_t block_type = 1) {
  // Four handles, one block, no start time set; the chains start at index 0, the block's own
  // start, so the frame is not delivered.
  w::File f;
  f.end = 30;
  auto &h = f.hierarchy;
  h.scope("top");
  // The handle var returns is kept so that clk2 below can name it as its alias target.
  const uint32_t clk = h.var("clk", 1);
  // The range suffix stays part of the signal's name.
  h.var("bus [3:0]", 4);
  // Width 8 with type 3; the width the names report is this 8, while the stored geometry below is
  // 0.
  h.var("r", 8, 3);
  h.var("s", 0, 21);
  h.var("clk2", 1, 16, clk);
  h.upscope();
  // One geometry entry per handle, none for the alias. As elsewhere in these tests, 0 goes with
  // real values and 0xFFFFFFFF with the string signal, which has no bytes in the frame.
  f.geometry = {1, 4, 0, 0xFFFFFFFF};
  w::Block b;
  b.type = block_type;
  b.end = 30;
  b.times = {0, 10, 20, 30};
  // One frame entry per fixed-size handle, in handle order: one character for clk, four for bus
  // and the eight bytes of a real. The string contributes nothing.
  b.frame = "x"
            "xxxx" +
            w::real_bytes(0);
  b.pack = pack;
  // One chain per handle. Each pair gives an index into b.times and the value written there.
  b.chains = {
      {{0, "0"}, {1, "1"}, {2, "z"}, {3, "x"}},
      {{0, "0011"}, {2, "1x0z"}, {3, "1111"}},
      {{1, w::real_bytes(2.5)}, {3, w::real_bytes(-INFINITY)}},
      {{0, "ab c!"}, {2, ""}},
  };
  f.blocks = {b};
  return f;
}

// Every pairing of the four pack kinds with block kinds 1, 5 and 8 must give the same trace.
TEST(FstLoader, BasicTraceEveryPackAndBlockKind) {
  for (auto pack : {w::Pack::Raw, w::Pack::Zlib, w::Pack::Lz4, w::Pack::FastLz}) {
    for (uint8_t type : {1, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "pack " << static_cast<int>(pack) << " block " << +type);
      auto r = load(basic(pack, type));
      ASSERT_TRUE(r.ok()) << r.error();
      const TraceData &t = r.value();
      EXPECT_EQ(t.names.signal_names(), (std::vector<std::string>{"top.clk", "top.bus [3:0]",
                                                                  "top.r", "top.s", "top.clk2"}));
      EXPECT_EQ(t.names.scopes(), std::vector<std::string>{"top"});
      EXPECT_EQ(t.timestamps, (std::vector<uint64_t>{0, 10, 20, 30}));
      // A 0/1 string reads as an integer, so "0011" gives I(3). A string that also holds z or x
      // stays logic bits.
      EXPECT_EQ(column(t, "top.clk"), (std::vector<SignalValue>{I(0), I(1), L("z"), L("x")}));
      EXPECT_EQ(column(t, "top.bus [3:0]"),
                (std::vector<SignalValue>{I(3), I(3), L("1x0z"), I(15)}));
      // Index 0 is None because the frame, which holds a real 0, is not delivered when the chain
      // starts at the block's start.
      EXPECT_EQ(column(t, "top.r"), (std::vector<SignalValue>{None, R(2.5), R(2.5), R(-INFINITY)}));
      // The empty string is NoValue, which the forward fill then covers like any gap.
      EXPECT_EQ(column(t, "top.s"), std::vector<SignalValue>(4, T("ab c!")));
      // The alias shares clk's id and column but has its own name and width.
      EXPECT_EQ(test_support::id_at(t.names, "top.clk2"), test_support::id_at(t.names, "top.clk"));
      EXPECT_EQ(column(t, "top.clk2"), column(t, "top.clk"));
      EXPECT_EQ(test_support::width_at(t.names, "top.clk2"), 1u);
      // Reported widths come from the hierarchy entry (8 for r, 0 for s), not from the geometry.
      EXPECT_EQ(test_support::width_at(t.names, "top.r"), 8u);
      EXPECT_EQ(test_support::width_at(t.names, "top.s"), 0u);
      // The string is the fourth handle, so it holds id 3 ahead of the alias, which takes no id of
      // its own.
      EXPECT_EQ(test_support::id_at(t.names, "top.s"), 3u);
    }
  }
}

// Hierarchy block kinds 4, 6 and 7, each with and without the whole-file gzip wrapper, must all
// give the same five names and values.
TEST(FstLoader, HierarchyCompressionsAndWholeFileGzip) {
  for (uint8_t htype : {4, 6, 7}) {
    for (bool wrapped : {false, true}) {
      w::File f = basic();
      f.hierarchy_type = htype;
      f.gzip_wrapped = wrapped;
      auto r = load(f);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value().names.signal_count(), 5u);
      EXPECT_EQ(column(r.value(), "top.clk")[1], I(1));
    }
  }
}

TEST(FstLoader, NamesScopesAndIds) {
  w::File f;
  auto &h = f.hierarchy;
  // Declared before any scope, so its name has no prefix.
  const uint32_t a = h.var("free", 1);       // outside every scope
  h.scope("top").scope("cpu").var("clk", 1); // top.cpu.clk
  h.upscope();
  h.var("dup", 2);                         // top.dup, handle 3
  h.var("dup", 2);                         // same name, own handle 4: ignored
  // Stored as 3 * 5 + 2 = 17, which must read back as width 5.
  h.scope("cpu").var("pc", 3 * 5 + 2, 18); // a port stores 3 * bits + 2
  h.upscope();
  // An attribute between variables contributes no name.
  h.attr(0, 0, "a comment", 0);
  h.var("b", 1, 16, a);  // alias of "free"
  h.upscope().upscope(); // one end too many does nothing
  // Five entries for the five handles that are not aliases: free, clk, the two dups and pc.
  f.geometry = {1, 1, 2, 2, 5};
  w::Block blk;
  blk.end = 1;
  blk.times = {0, 1};
  // 1 + 1 + 2 + 2 + 5 = 11 frame characters, matching the geometry.
  blk.frame = "xx"
              "xx"
              "xx"
              "xxxxx";
  // Four chains: free, clk with none, then the kept dup ("01", which reads as 1) and the ignored
  // dup ("11", then "10"). pc has no chain.
  blk.chains = {{{0, "1"}}, {}, {{0, "01"}}, {{0, "11"}, {1, "10"}}};
  f.blocks = {blk};
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  const TraceData &t = r.value();
  EXPECT_EQ(t.names.signal_names(),
            (std::vector<std::string>{"free", "top.cpu.clk", "top.dup", "top.cpu.pc", "top.b"}));
  EXPECT_EQ(t.names.scopes(), (std::vector<std::string>{"top", "top.cpu"}));
  EXPECT_EQ(test_support::id_at(t.names, "free"), 0u);
  EXPECT_EQ(test_support::id_at(t.names, "top.cpu.clk"), 1u);
  EXPECT_EQ(test_support::id_at(t.names, "top.dup"), 2u);
  EXPECT_EQ(test_support::id_at(t.names, "top.cpu.pc"), 3u); // the ignored duplicate took no id
  EXPECT_EQ(test_support::id_at(t.names, "top.b"), 0u);
  EXPECT_EQ(test_support::width_at(t.names, "top.cpu.pc"), 5u);
  EXPECT_EQ(column(t, "top.dup"), (std::vector<SignalValue>{I(1), I(1)})); // not handle 4's
  EXPECT_EQ(column(t, "top.b"), (std::vector<SignalValue>{I(1), I(1)}));
  // The ids run from 0 to 3, so no column exists at id 4.
  EXPECT_FALSE(t.store.has_column(4));

  // Empty scope names still join with '.'.
  f.hierarchy = {};
  // Nested empty scope names give the scopes "" and "." and the variable "..v". The later
  // scope("") at the top level repeats "" and adds no scope.
  f.hierarchy.scope("").scope("").var("v", 1);
  f.hierarchy.upscope().upscope();
  f.hierarchy.scope("").var("w", 1);
  r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().names.signal_names(), (std::vector<std::string>{"..v", ".w"}));
  EXPECT_EQ(r.value().names.scopes(), (std::vector<std::string>{"", "."}));
}

// Two blocks: the boundary repeats the first block's last time; only the first block's frame
// counts, and only when its chain starts after its start time.
TEST(FstLoader, BlocksFramesAndTimeTable) {
  // Block 1's chain starts at time 10, after its start of 5, so its frame is delivered at an extra
  // step for time 5. That gives the table {5, 10, 20, 20, 30, 40}.
  w::File f;
  f.start = 5;
  f.end = 40;
  f.hierarchy.scope("t");
  f.hierarchy.var("a", 1);
  f.hierarchy.var("v", 3);
  f.geometry = {1, 3};
  w::Block b1, b2;
  b1.start = 5, b1.end = 20, b1.times = {10, 20};
  b1.frame = "1"
             "101";
  b1.chains = {{{0, "0"}}, {{1, "111"}}};
  b2.start = 20, b2.end = 40, b2.times = {20, 30, 40};
  b2.frame = "0"
             "000"; // never delivered
  b2.chains = {{{1, "1"}}, {{2, "011"}}};
  f.blocks = {b1, b2};
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  const TraceData &t = r.value();
  EXPECT_EQ(t.timestamps, (std::vector<uint64_t>{5, 10, 20, 20, 30, 40}));
  EXPECT_EQ(column(t, "t.a"), (std::vector<SignalValue>{I(1), I(0), I(0), I(0), I(1), I(1)}));
  // The change at the repeated time 20 lands on one of its two indices; index 3 holds it.
  const auto v = column(t, "t.v");
  // The frame's "101" gives 5 at time 5 and holds through time 10. Block 2's "011" at its index 2
  // (time 40) gives 3 at index 5.
  EXPECT_EQ(v[0], I(5));
  EXPECT_EQ(v[1], I(5));
  EXPECT_EQ(v[3], I(7));
  EXPECT_EQ(v[5], I(3));

  // A chain that starts at the block's start time: no frame, no extra time step.
  f.blocks[0].times = {5, 20};
  // With times {5, 20}, no step is added for the frame. v then has nothing at index 0, and a takes
  // its chain's "0" there.
  r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().timestamps, (std::vector<uint64_t>{5, 20, 20, 30, 40}));
  EXPECT_EQ(column(r.value(), "t.v")[0], None);
  EXPECT_EQ(column(r.value(), "t.a")[0], I(0));
}

// The time table keeps all four steps, but the "x" at time 30 lies past the header's end of 20 and
// is dropped, so clk stays "z".
TEST(FstLoader, ChangesAfterTheHeaderEndTimeAreDropped) {
  w::File f = basic();
  f.end = 20;
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().timestamps.size(), 4u);
  EXPECT_EQ(column(r.value(), "top.clk"), (std::vector<SignalValue>{I(0), I(1), L("z"), L("z")}));
}

// Names come from the hierarchy alone, so they survive an empty time table. No column is built.
TEST(FstLoader, NoValueChangeBlocksGiveAnEmptyTrace) {
  w::File f = basic();
  f.blocks.clear();
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().timestamps.empty());
  EXPECT_EQ(r.value().names.signal_count(), 5u);
  EXPECT_FALSE(r.value().store.has_column(0));
}

// A single step at time 0. The value is a leading 1, five 0s, then 64 1s; only the 64 low bits are
// kept, all ones.
TEST(FstLoader, WideTwoStateKeepsTheLow64Bits) {
  w::File f;
  f.end = 0;
  f.hierarchy.var("w", 70);
  f.geometry = {70};
  w::Block b;
  b.times = {0};
  b.frame = std::string(70, 'x');
  b.chains = {{{0, "1" + std::string(5, '0') + std::string(64, '1')}}};
  f.blocks = {b};
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(column(r.value(), "w"), std::vector<SignalValue>{I(UINT64_MAX)});
}

// Default Value objects carry characters. Only data and size are set here, pointing into each
// case's string.
TEST(FstLoader, ConvertValue) {
  auto bytes = [](const std::string &s) {
    fst::Value v;
    v.data = reinterpret_cast<const uint8_t *>(s.data());
    v.size = s.size();
    return fst::convert_value(v);
  };
  const struct {
    std::string in;
    SignalValue want;
  } cases[] = {
      {"", None},
      {"1010", I(10)},
      {"10zx", L("10zx")},
      {"-", L("x")},
      {"hello", L("xxxxx")}, // holds h and l
      {"abc", T("abc")},
      {"U", T("U")},
      {"HLUW", T("HLUW")},
      {"1" + std::string(64, '0'), I(0)},
      {std::string(65, '1'), I(UINT64_MAX)},
      {"a\xff"
       "b",
       T("a\xEF\xBF\xBD"
         "b")},
  };
  // Checks each case in order: empty input gives None, '-' reads as x, 0/1 digits wider than 64
  // keep their low 64 bits, and an invalid byte in text becomes U+FFFD.
  for (const auto &c : cases)
    EXPECT_EQ(bytes(c.in), c.want) << c.in;
  // A value of kind Real carries its double directly and converts to R unchanged.
  fst::Value real;
  real.kind = fst::Value::Kind::Real;
  real.real = 1.5;
  EXPECT_EQ(fst::convert_value(real), R(1.5));
}

// Two-state values arrive packed, eight bits to a byte with the last byte padded at its low
// end; they must read exactly as the same digits do, whatever the padding holds.
TEST(FstLoader, TwoStateBitsReadLikeTheirDigits) {
  // Packs the digits most significant bit first. Filling with 0xFF and only clearing the 0 digits
  // leaves every padding bit set.
  auto packed = [](const std::string &digits) {
    std::vector<uint8_t> out((digits.size() + 7) / 8, 0xFF); // padding bits set
    for (size_t k = 0; k < digits.size(); ++k)
      if (digits[k] == '0') out[k / 8] &= static_cast<uint8_t>(~(0x80 >> (k % 8)));
    return out;
  };
  // A seven-digit pattern repeated to 128 digits, so the digits in each byte differ from one width
  // to the next.
  std::string mixed;
  for (int k = 0; k < 128; ++k)
    mixed += "1101001"[k % 7];
  // Widths on both sides of byte boundaries and of the 64-bit boundary, where both conversions
  // keep only the low bits.
  for (size_t width : {1, 2, 3, 7, 8, 9, 15, 56, 57, 63, 64, 65, 70, 71, 72, 73, 127, 128}) {
    // For each width: the pattern, all zeros, and a 1 followed by zeros. At width 1 the last of
    // these is just "1".
    for (const std::string &digits :
         {mixed.substr(0, width), std::string(width, '0'), "1" + std::string(width - 1, '0')}) {
      const std::vector<uint8_t> bytes = packed(digits);
      fst::Value bits;
      bits.kind = fst::Value::Kind::Bits;
      bits.data = bytes.data();
      bits.size = width;
      fst::Value chars;
      chars.data = reinterpret_cast<const uint8_t *>(digits.data());
      chars.size = digits.size();
      EXPECT_EQ(fst::convert_value(bits), fst::convert_value(chars)) << digits;
    }
  }
  // The high three bits 101 give 5; the five low bits are padding and must be ignored.
  const uint8_t five[] = {0xBF}; // 101, then padding
  fst::Value v;
  v.kind = fst::Value::Kind::Bits;
  v.data = five;
  v.size = 3;
  EXPECT_EQ(fst::convert_value(v), I(5));
}

// A real change may come as one byte whose bits, as '0'/'1' characters, are the double's
// bytes in the file's order.
TEST(FstLoader, PackedRealForm) {
  w::File f;
  f.end = 1;
  f.hierarchy.var("r", 8, 3);
  // Geometry 0, as in basic, for the real signal.
  f.geometry = {0};
  w::Block b;
  b.end = 1;
  b.times = {0, 1};
  b.chains = {{{0, w::real_bytes(2.5)}, {1, std::string(1, '\xA5')}}};
  f.blocks = {b};
  auto r = load(f);
  ASSERT_TRUE(r.ok()) << r.error();
  // The literal has nine bytes with its terminator; only the first eight are copied into the
  // double.
  const char chars[] = "10100101";
  double want;
  std::memcpy(&want, chars, 8);
  EXPECT_EQ(column(r.value(), "r"), (std::vector<SignalValue>{R(2.5), R(want)}));
}

// A missing path reports the system's error text. A directory fails on reading, and a text file
// fails on its first block type.
TEST(FstLoader, FailureToOpen) {
  auto r = fst::from_file("/nonexistent/dir/x.fst");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to open /nonexistent/dir/x.fst: No such file or directory");
  r = fst::from_file("/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "FST open: I/O operation failed");
  r = fst::from_file(WAVESIFT_CORPUS_DIR "/README.md");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "FST open: Unexpected block type");
}

// A file made by `make`, then bytes patched at `offset` (from the end when negative).
struct Broken {
  const char *what;
  std::function<w::Bytes()> make;
  std::string want;
};

// Keeps basic's geometry and blocks and replaces only the hierarchy, so each case differs from a
// working file in that block alone.
w::Bytes with_hierarchy(const std::function<void(w::Hierarchy &)> &fill, uint8_t type = 4) {
  w::File f = basic();
  f.hierarchy = {};
  fill(f.hierarchy);
  f.hierarchy_type = type;
  return w::build(f);
}

// Takes the image by value, overwrites bytes from `at` onward and returns the copy.
w::Bytes patched(w::Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + at);
  return b;
}

// Offset of the first byte of `needle` in `hay`.
size_t find(const w::Bytes &hay, const w::Bytes &needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) - hay.begin();
}

TEST(FstLoader, FailureMessages) {
  // 65536 characters, matching the size limit the expected message names.
  const std::string long_name(65536, 'n');
  const Broken cases[] = {
      {"empty file", [] { return w::Bytes{}; }, "FST open: I/O operation failed"},
      {"unknown block",
       [] {
         // A first block type of 9, which the opener does not accept.
         return w::Bytes{9, 0, 0};
       },
       "FST open: Unexpected block type"},
      {"wrapper unfinished",
       [] {
         // A block of type 254, the gzip wrapper, followed by two 64-bit fields of 0 and 100. The
         // expected message is the one for a wrapper still being written.
         w::Bytes b{254};
         w::put_u64(b, 0);
         w::put_u64(b, 100);
         return b;
       },
       "FST open: The FST file is still being compressed into its final GZIP wrapper."},
      {"wrapper magic",
       [] {
         w::File f = basic();
         f.gzip_wrapped = true;
         // Offset 17 in a wrapped file is where the patch lands on the gzip magic bytes, as the
         // expected message shows.
         return patched(w::build(f), 17, {0x1f, 0x8c});
       },
       "FST open: failed to parse a gzip header: expected magic bytes (0x1f, 0x8b) got [1f, 8c, "
       "8, 0, 0, 0, 0, 0, 2, 3]"},
      {"wrapper method",
       [] {
         w::File f = basic();
         f.gzip_wrapped = true;
         // Offset 19, two bytes past the magic: the compression method byte.
         return patched(w::build(f), 19, {9});
       },
       "FST open: failed to parse a gzip header: expected deflate compression (8) got 9"},
      {"wrapper body",
       [] {
         w::File f = basic();
         f.gzip_wrapped = true;
         // Offset 27, past the gzip header, corrupts the deflate stream itself.
         return patched(w::build(f), 27, {0xff, 0xff, 0xff});
       },
       "FST open: failed to decompress gzip stream: Data"},
      {"file type", [] { return patched(w::build(basic()), 321, {3}); },
       "FST open: Unexpected file type"},
      {"version not UTF-8",
       [] {
         // An overlong two-byte sequence, which is not valid UTF-8, in the header's version
         // string.
         return patched(w::build(basic()), 74, {0xC0, 0x80});
       },
       "FST open: failed to decode string"},
      {"no geometry",
       [] {
         w::File f = basic();
         f.with_geometry = false;
         return w::build(f);
       },
       "FST open: The FST file is incomplete: geometry block is missing."},
      {"no hierarchy",
       [] {
         w::File f = basic();
         f.with_hierarchy = false;
         return w::build(f);
       },
       "FST open: The FST file is incomplete: hierarchy block is missing."},
      {"truncated block",
       [] {
         // Cut at byte 400, within the first value-change block.
         w::Bytes b = w::build(basic());
         b.resize(400);
         return b;
       },
       "FST open: I/O operation failed"},
      {"scope type", [] { return with_hierarchy([](w::Hierarchy &h) { h.scope("a", 23); }); },
       "FST hierarchy: Unexpected scope type"},
      {"direction", [] { return with_hierarchy([](w::Hierarchy &h) { h.var("a", 1, 16, 0, 6); }); },
       "FST hierarchy: Unexpected variable direction"},
      {"entry tag", [] { return with_hierarchy([](w::Hierarchy &h) {
                           // Raw hierarchy bytes: an entry tag of 30.
                           h.bytes = {30, 0};
                         }); },
       "FST hierarchy: Unexpected variable type"},
      {"attribute type",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(4, 0, "x", 0); }); },
       "FST hierarchy: Unexpected attribute type"},
      {"misc type", [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 9, "x", 0); }); },
       "FST hierarchy: Unexpected misc attribute type"},
      {"vhdl var type",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 2, "t", (6 << 10) | 1); }); },
       "FST hierarchy: Unexpected vhdl variable type"},
      {"vhdl data type",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 2, "t", (1 << 10) | 17); }); },
       "FST hierarchy: Unexpected vhdl data type"},
      {"enum table count",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 7, "e 2 a b 1", 1); }); },
       "FST hierarchy: failed to parse an enum table string: expected 4 parts got 3\ne 2 a b 1"},
      {"enum table spaces",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 7, "e", 1); }); },
       "FST hierarchy: failed to parse an enum table string: not enough spaces\ne"},
      {"enum table number",
       [] { return with_hierarchy([](w::Hierarchy &h) { h.attr(0, 7, "e -1", 1); }); },
       "FST hierarchy: failed to parse an integer"},
      {"long name", [&] { return with_hierarchy([&](w::Hierarchy &h) { h.var(long_name, 1); }); },
       "FST hierarchy: failed to read a null terminated string because it exceeds the "
       "expected size of 65536 bytes.\n" +
           long_name},
      {"name not UTF-8", [] { return with_hierarchy([](w::Hierarchy &h) { h.var("a\xff", 1); }); },
       "FST hierarchy: failed to decode string"},
      {"length varint",
       [] {
         return with_hierarchy([](w::Hierarchy &h) {
           // A var entry whose length varint runs six bytes, more than 32 bits hold.
           h.bytes = {16, 0, 'a', 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
         });
       },
       "FST hierarchy: failed to read leb128 integer, more than the expected 32 bits"},
      {"truncated entry",
       [] { return with_hierarchy([](w::Hierarchy &h) {
              // A var entry that ends right after its name's first character.
              h.bytes = {16, 0, 'a'};
            }); },
       "FST hierarchy: I/O operation failed"},
      {"hierarchy lz4",
       [] {
         w::Hierarchy h;
         h.scope("top");
         // The separate h gives the compressed hierarchy's size. Since the hierarchy block ends
         // the image, b.size() minus that size is where its lz4 data begins.
         w::Bytes b = with_hierarchy([](w::Hierarchy &h) { h.scope("top"); }, 6);
         return patched(b, b.size() - w::lz4(h.bytes).size(), {0xf0}); // token: overlong literals
       },
       "FST hierarchy: failed to decompress with lz4"},
      {"hierarchy gzip",
       [] {
         w::Hierarchy h;
         h.scope("top");
         w::Bytes b = with_hierarchy([](w::Hierarchy &h) { h.scope("top"); });
         // Ten bytes past the start of the gzip data, the gzip header's length, reaches the first
         // deflate block header.
         return patched(b, b.size() - w::gzip(h.bytes).size() + 10, {0xff}); // bad block type
       },
       "FST hierarchy: failed to decompress with zlib"},
      {"chain zlib",
       [] {
         w::Bytes b = w::build(basic(w::Pack::Zlib));
         // Finds clk's zlib-packed chain and rewrites its two header bytes to an invalid zlib
         // header.
         return patched(b, find(b, w::zlib(w::encode_chain(basic().blocks[0].chains[0], 1))),
                        {0x78, 0xff});
       },
       "FST signals: failed to decompress with zlib"},
      {"chain lz4",
       [] {
         w::Bytes b = w::build(basic(w::Pack::Lz4));
         const size_t at = find(b, w::lz4(w::encode_chain(basic().blocks[0].chains[1], 4)));
         // Finds bus's lz4-packed chain and overwrites its first byte.
         return patched(b, at, {0xff});
       },
       "FST signals: failed to decompress with lz4"},
      {"chain past the table",
       [] {
         w::File f = basic(w::Pack::Raw);
         // Index 9 lies beyond the block's four time steps.
         f.blocks[0].chains[1] = {{0, "0011"}, {9, "0000"}};
         return w::build(f);
       },
       "FST signals: I/O operation failed"},
  };
  // Each case must fail, and with exactly its message.
  for (const Broken &c : cases) {
    const w::Bytes b = c.make();
    auto r = fst::from_bytes(b);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
}

w::Bytes read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty vector.
  return w::Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Every prefix of real files, and the files with each byte flipped, load or fail with one of
// the documented messages.
TEST(FstLoader, TruncatedAndCorruptedFilesFailCleanly) {
  const auto dir = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "fst";
  for (const char *name : {"multiblock.iverilog.fst", "multiblock.iverilog-speed.fst",
                           "multiblock.iverilog-space.fst"}) {
    SCOPED_TRACE(name);
    const w::Bytes whole = read_file(dir / name);
    ASSERT_GT(whole.size(), 1000u);
    // Every strict prefix, from the empty one up to one byte short.
    for (size_t n = 0; n < whole.size(); ++n) {
      // The exact loader may succeed on a prefix; any failure must use a known message.
      auto r = fst::from_bytes({whole.data(), n});
      if (!r.ok()) {
        EXPECT_TRUE(fst_messages::known_message(r.error())) << n << ": " << r.error();
      }
      // The faithful opening says where a file cut short ends. (A gzip-wrapped file cut after
      // the last byte its content inflates from, in the wrapper's trailer, still opens, as in
      // the exact reading.)
      auto f = fst::open_faithful_bytes({whole.data(), n});
      if (f.ok()) {
        // A faithful open of a prefix may succeed only for a gzip-wrapped file (first byte 254)
        // cut within its last nine bytes, and only where the exact loader also succeeds.
        EXPECT_TRUE(whole[0] == 254 && r.ok() && n + 9 >= whole.size()) << n;
        continue;
      }
      EXPECT_TRUE(fst_messages::known_faithful_message(f.error())) << n << ": " << f.error();
      // Every nonempty prefix's message must name byte n, where the cut lies.
      if (n > 0)
        EXPECT_NE(f.error().find(" at byte " + std::to_string(n)), std::string::npos)
            << n << ": " << f.error();
    }
    // Changes one byte at a time by XOR with a value that varies with the offset and wraps in
    // uint8_t. Loading may succeed; only failures are checked.
    for (size_t at = 0; at < whole.size(); ++at) {
      w::Bytes b = whole;
      b[at] ^= static_cast<uint8_t>(0x5A + at);
      auto r = fst::from_bytes(b);
      if (!r.ok()) {
        EXPECT_TRUE(fst_messages::known_message(r.error())) << at << ": " << r.error();
      }
    }
  }
}

} // namespace
