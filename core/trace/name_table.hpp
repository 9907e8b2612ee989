#pragma once
// The names of a trace's signals and scopes, held as a tree of dot-free components so that
// memory follows the names' components, not their joined length: n nested scopes cost O(n)
// bytes, where whole paths would cost O(n^2). A full name or scope path is joined only when
// asked for.
//
// Every dotted string splits at every dot into one sequence of components and back, so a node
// stands for exactly one path string and a signal entry for exactly one full name: equal
// strings are found as equal (parent, component) pairs, whatever dots a reader's own pieces
// (an escaped identifier, a dotted scope name) held.
//
//   NameTable t;
//   const NameNode top = t.add_node(kRootNode, "top");
//   t.list_scope_once(top);
//   const auto [entry, added] = t.add_signal(top, "clk"); // "top.clk"
//   t.set_signal(entry, 0, 1);
//   t.find_signal("top.clk"); // entry
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signal/store.hpp"
#include "util/hash_index.hpp"

namespace wavesift {

using NameNode = uint32_t;
// The root stands for "no path": the parent of top-level components. It is never a scope.
inline constexpr NameNode kRootNode = 0;
inline constexpr NameNode kNoNode = UINT32_MAX;
// The id of a name that has none.
inline constexpr SignalId kNoSignal = SIZE_MAX;

class NameTable {
public:
  NameTable();
  // Tests force hash collisions by keeping only these bits of every hash.
  explicit NameTable(uint64_t hash_mask);

  // Building (one reader, then never again).

  // The node of path(parent) + "." + path, or of path alone under the root; made, with any
  // missing ancestor, when new.
  NameNode add_node(NameNode parent, std::string_view path);
  // Appends the node to scopes(); a repeat is listed again.
  void list_scope(NameNode node);
  // Appends the node to scopes() unless it is there already; whether it was appended.
  bool list_scope_once(NameNode node);
  struct Added {
    size_t entry;
    bool added;
  };
  // The entry of the full name path(scope) + "." + name (name alone under the root), appended
  // to the signal list when new (id kNoSignal, width 0 until set_signal).
  Added add_signal(NameNode scope, std::string_view name);
  void set_signal(size_t entry, SignalId id, uint32_t width);
  void set_width(size_t entry, uint32_t width) { widths_[entry] = width; }

  // Signals, in the order they were added.
  size_t signal_count() const { return entries_.size(); }
  std::string signal_name(size_t entry) const;
  std::vector<std::string> signal_names() const;
  const std::vector<SignalId> &ids() const { return ids_; }
  uint32_t width(size_t entry) const { return widths_[entry]; }
  // The node of the name's text before its last dot (the root for a name without a dot), and
  // the text after it.
  NameNode signal_parent(size_t entry) const { return entries_[entry].parent; }
  std::string_view signal_leaf(size_t entry) const { return text(entries_[entry].leaf); }
  std::optional<size_t> find_signal(std::string_view full_name) const;

  // Scopes, as listed.
  size_t scope_count() const { return scopes_.size(); }
  NameNode scope_node(size_t k) const { return scopes_[k]; }
  std::string scope(size_t k) const { return path(scopes_[k]); }
  std::vector<std::string> scopes() const;

  // Nodes: numbered from the root (0) up, every node after its parent.
  size_t node_count() const { return nodes_.size(); }
  NameNode parent(NameNode node) const { return nodes_[node].parent; }
  std::string_view component(NameNode node) const { return text(nodes_[node].leaf); }
  uint32_t depth(NameNode node) const { return nodes_[node].depth; }
  bool listed(NameNode node) const { return listed_[node]; }
  std::string path(NameNode node) const;
  void append_path(NameNode node, std::string &out) const;
  // The node whose path is exactly this text; nullopt when there is none.
  std::optional<NameNode> find_node(std::string_view path) const;
  // The child of parent with this dot-free component.
  std::optional<NameNode> find_child(NameNode parent, std::string_view component) const;

private:
  struct Span {
    uint64_t offset = 0;
    uint32_t size = 0;
  };
  struct Node {
    Span leaf;
    NameNode parent = kNoNode;
    uint32_t depth = 0;
    uint64_t hash = 0; // of the path, extended from the parent's
  };
  struct Entry {
    Span leaf;
    NameNode parent;
  };

  std::string_view text(Span s) const { return std::string_view(arena_).substr(s.offset, s.size); }
  Span store(std::string_view s);
  // The hash of path(parent) extended by the component, as the indexes use it.
  uint64_t key(NameNode parent, std::string_view component) const;
  uint64_t path_hash(std::string_view path) const;
  // Whether the node's path is exactly this text (the root's is no text at all).
  bool has_path(NameNode node, std::string_view path) const;
  std::optional<NameNode> find_child(NameNode parent, std::string_view component,
                                     uint64_t key) const;
  NameNode child(NameNode parent, std::string_view component);
  // The node of everything before the last dot (made when missing), and the text after it.
  NameNode split_last(NameNode scope, std::string_view &name);

  uint64_t hash_mask_;
  std::string arena_; // every component and leaf, once each
  std::vector<Node> nodes_;
  std::vector<bool> listed_; // by node
  std::vector<NameNode> scopes_;
  HashIndex nodes_by_path_;
  std::vector<Entry> entries_;
  std::vector<SignalId> ids_;
  std::vector<uint32_t> widths_;
  HashIndex entries_by_name_;
};

// Joins signal names one after another, keeping the path of the last name's parent: a name
// costs its own bytes and those of the components its parent does not share with the last
// one's, as names in their order mostly share their scopes. A view lasts until the next call.
class NameJoiner {
public:
  explicit NameJoiner(const NameTable &names) : names_(names) {}
  std::string_view signal_name(size_t entry);

private:
  // Makes buffer_ the path of `node` followed by a dot (empty for the root).
  void open(NameNode node);

  const NameTable &names_;
  std::string buffer_;
  std::vector<NameNode> open_;  // the nodes of the path in buffer_, from the top
  std::vector<size_t> ends_;    // where each one's component and dot end in buffer_
  std::vector<NameNode> added_; // scratch: the nodes to append, innermost first
};

} // namespace wavesift
