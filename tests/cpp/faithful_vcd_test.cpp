// The faithful reading of VCD and the rules it shares with the other faithful readers: digits at
// a declared width, names, time units.
#include <gtest/gtest.h>

#include "readers/vcd/vcd.hpp"
#include "signal/digits.hpp"
#include "test_values.hpp"
#include "trace/naming.hpp"
#include "trace/timescale.hpp"

using namespace wavesift;
using wavesift::test_support::logic;

namespace {

// Parses with the faithful reading and shares the result; the EXPECT_TRUE records a failure but
// does not stop the test.
TracePtr faithful(std::string_view text) {
  auto r = vcd::parse(text, Reading::Faithful);
  EXPECT_TRUE(r.ok());
  return share(std::move(r.value()));
}

// Words run least significant first: {2, 0} is the value 2 held in two 64-bit words.
SignalValue wide(Words words) {
  return SignalValue::of_wide(std::move(words));
}

} // namespace

// Too few digits are extended by the leading digit when it is X or Z and by 0 otherwise. Too many
// keep only the last width digits: "110101" at width 4 keeps "0101", which is 5. At width 96, a 1
// followed by 95 zeros sets bit 95, which is bit 31 of the second word. An empty digit string
// gives no value.
TEST(Digits, DecodeAtDeclaredWidth) {
  struct Case {
    std::string digits;
    uint32_t width;
    SignalValue expected;
  };
  const Case cases[] = {
      {"z", 8, logic("zzzzzzzz")},      // extended with Z
      {"x1", 4, logic("xxx1")},         // extended with X
      {"1", 8, SignalValue::of_int(1)}, // extended with 0
      {"0x", 3, logic("00x")},
      {"110101", 4, SignalValue::of_int(5)}, // the last four digits
      {"1", 0, SignalValue::of_int(1)},      // width 0: the digits' own count
      {"10", 70, wide({2, 0})},
      {"1" + std::string(95, '0'), 96, wide({0, 1ull << 31})},
      {"X", 1, logic("x")},
      {"UXLH01ZW-", 9, logic("xx0101zxx")}, // VHDL's nine states folded to four
      {"HL", 2, SignalValue::of_int(2)},    // folded to two-state
      {"", 8, SignalValue()},
  };
  // One decoder serves every case, so each expectation also checks that nothing from the previous
  // decode carries over.
  DigitDecoder d;
  for (const Case &c : cases)
    EXPECT_EQ(to_value(d.decode(c.digits, c.width)), c.expected) << c.digits << " @" << c.width;
}

// Extending "x" to UINT32_MAX X digits would take about four billion elements; the expected value
// is the one digit as written.
TEST(Digits, HugeDeclaredWidthDoesNotSizeTheExtension) {
  DigitDecoder d;
  EXPECT_EQ(to_value(d.decode("x", UINT32_MAX)), logic("x"));
}

// A trailing range such as "[7:0]" is dropped, while a single-bit select such as "[0]" is
// appended. After an escaped name only a closing backslash ends the identifier. A trailing token
// that is not a range, like "extra", is ignored.
TEST(Naming, ReferenceAndRange) {
  struct Case {
    const char *reference;
    std::vector<std::string_view> trailing;
    const char *expected;
  };
  const Case cases[] = {
      {"data", {"[7:0]"}, "data"},
      {"mem[0]", {"[7:0]"}, "mem[0]"},
      {"slv[7:0]", {}, "slv"}, // a glued range
      {"q", {"[0]"}, "q[0]"},  // a bit-blasted net keeps its select
      {"\\bus[3]", {"[3:0]"}, "\\bus[3]"},
      {"\\a[1:0]", {}, "\\a[1:0]"},              // escaped: the brackets are the name's own
      {"\\cfg.mode\\[1:0]", {}, "\\cfg.mode\\"}, // VHDL: the identifier closes first
      {"[3:0]", {}, "[3:0]"},                    // nothing but a range: left as written
      {"clk", {"extra"}, "clk"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(signal_reference(c.reference, c.trailing), c.expected) << c.reference;
  // With no trailing tokens given, a range after a space inside the reference is still dropped.
  EXPECT_EQ(signal_reference("cnt [7:0]"), "cnt");
  EXPECT_EQ(signal_reference("mem[2] [7:0]"), "mem[2]");
  EXPECT_EQ(signal_reference("\\esc.name"), "\\esc.name");
}

// Spaces around the number and unit are accepted; a missing number, an unknown unit, a zero count,
// empty text and trailing words are all refused. From an exponent the unit is the multiple of
// three at or below it, capped at seconds: -10 gives 100 ps and 2 gives 100 s.
TEST(Timescale, TextAndExponent) {
  EXPECT_EQ(parse_timescale("1ns"), (Timescale{1, -9}));
  EXPECT_EQ(parse_timescale(" 10 ps "), (Timescale{10, -12}));
  EXPECT_EQ(parse_timescale("100fs"), (Timescale{100, -15}));
  EXPECT_EQ(parse_timescale("1 s"), (Timescale{1, 0}));
  for (const char *bad : {"ns", "1 xs", "0ns", "", "1ns extra"})
    EXPECT_FALSE(parse_timescale(bad)) << bad;
  EXPECT_EQ(timescale_from_exponent(-10), (Timescale{100, -12}));
  EXPECT_EQ(timescale_from_exponent(-9), (Timescale{1, -9}));
  EXPECT_EQ(timescale_from_exponent(0), (Timescale{1, 0}));
  EXPECT_EQ(timescale_from_exponent(2), (Timescale{100, 0}));
  EXPECT_EQ(unit_name(-6), "us");
}

// The $dumpvars values come before any time line, yet only one step results, at time 10, holding
// both them and the #10 changes. So msg reads "bye" and s reads the X that replaced its 0.
TEST(FaithfulVcd, KeepsWhatTheExactReadingDrops) {
  const auto t = faithful("$timescale\n  1 ns\n$end\n"
                          "$scope module dut $end\n"
                          "$var reg 8 # mem[0] [7:0] $end\n"
                          "$var reg 8 $ mem[1] [7:0] $end\n"
                          "$var wire 96 % w [95:0] $end\n"
                          "$var wire 8 & bus [7:0] $end\n"
                          "$var wire 1 ' \\cfg.mode $end\n"
                          "$var string 1 ( msg $end\n"
                          "$var wire 1 ) s $end\n"
                          "$upscope $end\n$enddefinitions $end\n"
                          "$dumpvars\nb1 #\nb10 $\nbz &\nx'\nshello (\n0)\n$end\n"
                          "#10\n"
                          "b1" +
                          std::string(95, '0') + " %\nx)\n1' sbye (\n");
  // Each name carries its scope prefix and loses its trailing range, but keeps its own index and
  // its escape.
  EXPECT_EQ(t->names().signal_names(),
            (std::vector<std::string>{"dut.mem[0]", "dut.mem[1]", "dut.w", "dut.bus",
                                      "dut.\\cfg.mode", "dut.msg", "dut.s"}));
  EXPECT_EQ(t->names().scopes(), std::vector<std::string>{"dut"});
  EXPECT_EQ(t->timescale(), (Timescale{1, -9}));
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{10}));
  EXPECT_EQ(t->signal_value("dut.mem[0]", 0), SignalValue::of_int(1));
  EXPECT_EQ(t->signal_value("dut.mem[1]", 0), SignalValue::of_int(2));
  EXPECT_EQ(t->signal_value("dut.bus", 0), logic("zzzzzzzz"));
  EXPECT_EQ(t->signal_value("dut.w", 0), wide({0, 1ull << 31}));
  EXPECT_EQ(t->signal_value("dut.\\cfg.mode", 0), SignalValue::of_int(1));
  EXPECT_EQ(t->signal_value("dut.msg", 0), SignalValue::of_text("bye"));
  EXPECT_EQ(t->signal_value("dut.s", 0), logic("x")); // X, not "no value"
  EXPECT_EQ(t->signal_width("dut.w"), 96u);
  // A string variable reports width 0 even though it was declared with width 1.
  EXPECT_EQ(t->signal_width("dut.msg"), 0u);
}

// Step indexes here are 0 for #0, 1 for both #5 lines, 2 for #3 and 3 for #9. A time line with no
// changes after it, like #9, still makes a step.
TEST(FaithfulVcd, TimeSteps) {
  const auto t = faithful("$var wire 1 ! a $end\n$var real 64 \" r $end\n"
                          "#0\n1!\n#5\n0!\n#5\nr2.5 \"\n#3\n1!\n#9\n");
  // Equal consecutive times are one step; a step back in time is a new step.
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{0, 5, 3, 9}));
  EXPECT_EQ(t->signal_value("a", 1), SignalValue::of_int(0));
  EXPECT_EQ(t->signal_value("r", 1), SignalValue::of_real(2.5));
  // The 1 written at #3 (step 2) carries over to step 3.
  EXPECT_EQ(t->signal_value("a", 3), SignalValue::of_int(1));
  // With no $timescale section, the trace's timescale is empty.
  EXPECT_FALSE(t->timescale());
}

// "#2 b1x !" gives "001x": the leading digit is 1, so the value is extended with 0, not X.
TEST(FaithfulVcd, TokensAnywhereOnTheirLines) {
  // Several changes on one line, a vector's code on the next line, a comment inside the dump.
  const auto t = faithful("$var wire 4 ! v $end $var wire 1 \" c $end $enddefinitions $end\n"
                          "#1 1\" b10\n!\n$comment note\n$end\n#2 b1x !\n");
  EXPECT_EQ(t->signal_value("c", 0), SignalValue::of_int(1));
  EXPECT_EQ(t->signal_value("v", 0), SignalValue::of_int(2));
  EXPECT_EQ(t->signal_value("v", 1), logic("001x"));
}

// Codes ! and # are each declared twice. Names that share a code share a signal id. The second
// "top.a" declaration, on code #, loses the name to the first, so top.a keeps width 8 and is
// listed once.
TEST(FaithfulVcd, DeclarationsAndAliases) {
  const auto t = faithful("$scope module top $end\n"
                          "$var wire 8 ! a [7:0] $end\n$var wire 8 ! b [7:0] $end\n"
                          "$var wire 4 # a [3:0] $end\n" // same full name: the first holds it
                          "$var wire 1 $ q [0] $end\n$var wire 1 % q [1] $end\n"
                          "$upscope $end\n#0\nb101 !\nb1 #\n1$\n0%\n");
  EXPECT_EQ(t->names().signal_names(),
            (std::vector<std::string>{"top.a", "top.b", "top.q[0]", "top.q[1]"}));
  EXPECT_EQ(t->signal_id("top.a"), t->signal_id("top.b"));
  EXPECT_EQ(t->signal_value("top.b", 0), SignalValue::of_int(5));
  EXPECT_EQ(t->signal_width("top.a"), 8u);
  EXPECT_EQ(t->signal_value("top.q[0]", 0), SignalValue::of_int(1));
}

// With no time line at all, every value lands in a single step at time 0. Even empty text gives a
// trace whose max_index is 0.
TEST(FaithfulVcd, ValuesWithoutTimeLinesLandAtTimeZero) {
  const auto t = faithful("$var wire 1 ! a $end\n$dumpvars 1! $end\n");
  EXPECT_EQ(t->timestamps(), (std::vector<uint64_t>{0}));
  EXPECT_EQ(t->signal_value("a", 0), SignalValue::of_int(1));
  EXPECT_EQ(faithful("")->max_index(), 0u);
}
