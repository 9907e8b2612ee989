// The name table against the strings it stands for: names and paths joined back exactly, equal
// strings found as one entry however their pieces were cut, first-appearance order kept, and
// lookups exact; every case also under hashes cut to a few bits, so that every key collides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace/name_table.hpp"

using namespace wavesift;

namespace {

using Strings = std::vector<std::string>;

// Full hashes, two buckets, and one bucket for everything.
const uint64_t kMasks[] = {~uint64_t{0}, 1, 0};

// Declares a signal as a reader does: under a scope node, with a name that may hold dots.
bool declare(NameTable &t, NameNode scope, const std::string &name, SignalId id) {
  const NameTable::Added a = t.add_signal(scope, name);
  if (a.added) t.set_signal(a.entry, id, static_cast<uint32_t>(10 + id));
  return a.added;
}

} // namespace

TEST(NameTable, EqualStringsAreOneEntryHoweverCut) {
  for (const uint64_t mask : kMasks) {
    SCOPED_TRACE(mask);
    NameTable t(mask);
    const NameNode top = t.add_node(kRootNode, "top");
    const NameNode cpu = t.add_node(top, "cpu");
    EXPECT_EQ(t.add_node(kRootNode, "top.cpu"), cpu); // a dotted scope name
    EXPECT_TRUE(declare(t, cpu, "clk", 0));
    EXPECT_FALSE(declare(t, top, "cpu.clk", 1)); // an escaped name with a dot: the same text
    EXPECT_FALSE(declare(t, kRootNode, "top.cpu.clk", 2));
    EXPECT_TRUE(declare(t, top, "clk", 3));
    EXPECT_TRUE(declare(t, top, "\\cfg.mode", 4)); // made its own parent "top.\cfg"
    EXPECT_TRUE(declare(t, kRootNode, "clk", 5));
    EXPECT_EQ(t.signal_names(), (Strings{"top.cpu.clk", "top.clk", "top.\\cfg.mode", "clk"}));
    EXPECT_EQ(t.ids(), (std::vector<SignalId>{0, 3, 4, 5}));
    EXPECT_EQ(t.width(2), 14u);
    // The name's text before its last dot is its parent, whatever scope declared it.
    EXPECT_EQ(t.signal_parent(2), t.find_node("top.\\cfg"));
    EXPECT_EQ(t.signal_leaf(2), "mode");
    EXPECT_EQ(t.signal_parent(3), kRootNode);
  }
}

TEST(NameTable, EmptyComponentsAndTheRoot) {
  for (const uint64_t mask : kMasks) {
    SCOPED_TRACE(mask);
    NameTable t(mask);
    // Scope names "" then "" (an FST stack of two empty names): paths "" and ".".
    const NameNode empty = t.add_node(kRootNode, "");
    const NameNode dot = t.add_node(empty, "");
    EXPECT_NE(empty, kRootNode);
    EXPECT_EQ(t.path(empty), "");
    EXPECT_EQ(t.path(dot), ".");
    EXPECT_EQ(t.add_node(kRootNode, "."), dot);
    EXPECT_TRUE(declare(t, dot, "v", 0));
    EXPECT_TRUE(declare(t, empty, "w", 1));
    EXPECT_TRUE(declare(t, t.add_node(kRootNode, "top"), "", 2)); // "top." (a name cut at '[')
    EXPECT_TRUE(declare(t, kRootNode, "", 3));
    EXPECT_EQ(t.signal_names(), (Strings{"..v", ".w", "top.", ""}));
    for (const std::string &name : t.signal_names())
      EXPECT_TRUE(t.find_signal(name)) << name;
    EXPECT_EQ(t.find_node(""), empty);
    EXPECT_EQ(t.find_node(".."), std::nullopt);
  }
}

TEST(NameTable, ScopesKeepTheirListingOrder) {
  for (const uint64_t mask : kMasks) {
    SCOPED_TRACE(mask);
    NameTable t(mask);
    const NameNode b = t.add_node(kRootNode, "a.b"); // "a" is made, not listed
    EXPECT_TRUE(t.list_scope_once(b));
    EXPECT_TRUE(t.list_scope_once(t.add_node(kRootNode, "z")));
    EXPECT_FALSE(t.list_scope_once(t.add_node(t.add_node(kRootNode, "a"), "b")));
    t.list_scope(t.add_node(kRootNode, "z")); // a reader that keeps repeats
    EXPECT_EQ(t.scopes(), (Strings{"a.b", "z", "z"}));
    EXPECT_EQ(t.scope_count(), 3u);
    EXPECT_FALSE(t.listed(*t.find_node("a")));
    EXPECT_TRUE(t.listed(b));
    EXPECT_EQ(t.depth(b), 2u);
    EXPECT_EQ(t.component(b), "b");
  }
}

TEST(NameTable, LookupsAreExact) {
  for (const uint64_t mask : kMasks) {
    SCOPED_TRACE(mask);
    NameTable t(mask);
    const NameNode top = t.add_node(kRootNode, "top");
    declare(t, t.add_node(top, "cpu"), "pc", 0);
    declare(t, top, "Clk", 1);
    struct Case {
      const char *name;
      std::optional<size_t> entry;
    };
    const Case cases[] = {
        {"top.cpu.pc", 0}, {"top.Clk", 1},      {"top.clk", std::nullopt},
        {"top.cpu", {}},   {"top.cpu.pc.", {}}, {".top.cpu.pc", {}},
        {"top", {}},       {"top..cpu.pc", {}}, {"top.cpu.p", {}},
        {"", {}},
    };
    for (const Case &c : cases)
      EXPECT_EQ(t.find_signal(c.name), c.entry) << c.name;
    EXPECT_EQ(t.find_signal(std::string("top.Clk\0", 8)), std::nullopt);
    EXPECT_EQ(t.find_node("top.cpu"), t.find_child(top, "cpu"));
    EXPECT_EQ(t.find_node("top.cp"), std::nullopt);
    EXPECT_EQ(t.find_child(top, "cpu.pc"), std::nullopt); // a component holds no dot
  }
}

// Nesting costs a node per level, and the deepest path still joins to the right text.
TEST(NameTable, DeepNesting) {
  NameTable t;
  NameNode n = kRootNode;
  const size_t levels = 100000;
  for (size_t k = 0; k < levels; ++k) {
    n = t.add_node(n, k % 2 ? "b" : "a");
    t.list_scope_once(n);
  }
  declare(t, n, "sig", 0);
  EXPECT_EQ(t.node_count(), levels + 1);
  EXPECT_EQ(t.depth(n), levels);
  const std::string deepest = t.path(n);
  ASSERT_EQ(deepest.size(), 2 * levels - 1);
  EXPECT_EQ(deepest.substr(0, 6), "a.b.a.");
  EXPECT_EQ(t.find_node(deepest), n);
  EXPECT_EQ(t.find_signal(deepest + ".sig"), 0u);
  EXPECT_EQ(t.signal_name(0), deepest + ".sig");
}

// Names joined one after another, their parents going up, down and across, each as whole.
TEST(NameTable, JoinerGivesEachName) {
  NameTable t;
  const char *names[] = {"a.b.c.x", "a.b.y", "a.b.c.d.z", "q",   "a.e.w",
                         "a.b.c.v", "",      ".x",        "a..u"};
  for (const char *n : names)
    declare(t, kRootNode, n, 0);
  NameJoiner joiner(t);
  for (const size_t k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 0, 8, 7})
    EXPECT_EQ(joiner.signal_name(k), names[k]) << k;
}
