/*
 * Stores dotted names as a tree of components, keyed by a hash that each node extends from its
 * parent's. A dotted path, a (parent, component) pair and a signal's full name therefore all hash
 * to the same value. Components live once each in arena_, referenced by offset spans.
 * nodes_by_path_ and entries_by_name_ index nodes and signal entries by the masked hash, and every
 * probe confirms the text, because masked hashes can collide. Building goes through add_node,
 * add_signal and set_signal, while lookups and the joiners rebuild text by walking parent links
 * toward the root.
 */
#include "trace/name_table.hpp"

#include <algorithm>
#include <stdexcept>

#include "util/keyed_hash.hpp"

namespace wavesift {

NameTable::NameTable() : NameTable(~uint64_t{0}) {}

// Node 0 is the root, with no parent, depth 0 and the empty-path hash, so a top-level component's
// key extends that hash. listed_ grows with nodes_ so it stays indexed by node.
NameTable::NameTable(uint64_t hash_mask) : hash_mask_(hash_mask) {
  nodes_.push_back(Node{Span{}, kNoNode, 0, kEmptyPathHash});
  listed_.push_back(false);
}

NameTable::Span NameTable::store(std::string_view s) {
  if (s.size() > UINT32_MAX) throw std::length_error("NameTable: name too long");
  // Spans keep an offset rather than a pointer, so they stay valid when appending later names
  // reallocates the arena.
  const Span span{arena_.size(), static_cast<uint32_t>(s.size())};
  arena_.append(s);
  return span;
}

uint64_t NameTable::key(NameNode parent, std::string_view component) const {
  return extend_path_hash(nodes_[parent].hash, keyed_hash(component));
}

uint64_t NameTable::path_hash(std::string_view path) const {
  uint64_t h = kEmptyPathHash;
  for (;;) {
    const size_t dot = path.find('.');
    // Splits at every dot, empty pieces included, so the result matches the keys that child()
    // built one component at a time.
    h = extend_path_hash(h, keyed_hash(path.substr(0, dot)));
    if (dot == std::string_view::npos) return h;
    path.remove_prefix(dot + 1);
  }
}

// Compares component by component from the end: a hash match is confirmed in O(path) without
// joining the node's path.
bool NameTable::has_path(NameNode node, std::string_view path) const {
  for (;;) {
    if (node == kRootNode) return false;
    const size_t dot = path.rfind('.');
    // Matches the last component of the remaining text against this node. For node a.b and text
    // "a.b" it checks "b", then checks the parent against "a", then requires the root.
    if (component(node) != path.substr(dot == std::string_view::npos ? 0 : dot + 1)) return false;
    node = nodes_[node].parent;
    if (dot == std::string_view::npos) return node == kRootNode;
    path.remove_suffix(path.size() - dot);
  }
}

std::optional<NameNode> NameTable::find_child(NameNode parent, std::string_view component,
                                              uint64_t key) const {
  return nodes_by_path_.find(key & hash_mask_, [&](uint32_t n) {
    return nodes_[n].parent == parent && text(nodes_[n].leaf) == component;
  });
}

std::optional<NameNode> NameTable::find_child(NameNode parent, std::string_view component) const {
  return find_child(parent, component, key(parent, component));
}

NameNode NameTable::child(NameNode parent, std::string_view component) {
  const uint64_t k = key(parent, component);
  if (const auto found = find_child(parent, component, k)) return *found;
  // kNoNode is reserved as the no-parent marker, so the node count must stay below it.
  if (nodes_.size() >= kNoNode) throw std::length_error("NameTable: too many scopes");
  const auto node = static_cast<NameNode>(nodes_.size());
  // The unmasked key is stored as the node's hash so that its own children extend the full value;
  // only the index sees the masked one.
  nodes_.push_back(Node{store(component), parent, nodes_[parent].depth + 1, k});
  listed_.push_back(false);
  nodes_by_path_.insert(k & hash_mask_, node);
  return node;
}

NameNode NameTable::add_node(NameNode parent, std::string_view path) {
  for (;;) {
    const size_t dot = path.find('.');
    parent = child(parent, path.substr(0, dot));
    if (dot == std::string_view::npos) return parent;
    path.remove_prefix(dot + 1);
  }
}

void NameTable::list_scope(NameNode node) {
  scopes_.push_back(node);
  listed_[node] = true;
}

bool NameTable::list_scope_once(NameNode node) {
  if (listed_[node]) return false;
  list_scope(node);
  return true;
}

NameNode NameTable::split_last(NameNode scope, std::string_view &name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return scope;
  const NameNode parent = add_node(scope, name.substr(0, dot));
  name.remove_prefix(dot + 1);
  return parent;
}

NameTable::Added NameTable::add_signal(NameNode scope, std::string_view name) {
  const NameNode parent = split_last(scope, name);
  // This is the same value find_signal computes from the full text, so a name added as scope "top"
  // with "clk" is found again as "top.clk".
  const uint64_t k = key(parent, name) & hash_mask_;
  const auto found = entries_by_name_.find(k, [&](uint32_t e) {
    return entries_[e].parent == parent && text(entries_[e].leaf) == name;
  });
  if (found) return Added{*found, false};
  if (entries_.size() >= (size_t{1} << 31)) throw std::length_error("NameTable: too many names");
  const size_t entry = entries_.size();
  entries_.push_back(Entry{store(name), parent});
  // ids_ and widths_ grow with entries_ so all three stay indexed by entry.
  ids_.push_back(kNoSignal);
  widths_.push_back(0);
  entries_by_name_.insert(k, static_cast<uint32_t>(entry));
  return Added{entry, true};
}

void NameTable::set_signal(size_t entry, SignalId id, uint32_t width) {
  ids_[entry] = id;
  widths_[entry] = width;
}

std::optional<NameNode> NameTable::find_node(std::string_view path) const {
  return nodes_by_path_.find(path_hash(path) & hash_mask_,
                             [&](uint32_t n) { return has_path(n, path); });
}

// One hash of the whole name, one probe, then the entry's parent chain against the text.
std::optional<size_t> NameTable::find_signal(std::string_view full_name) const {
  const size_t dot = full_name.rfind('.');
  const bool top = dot == std::string_view::npos;
  const std::string_view head = top ? std::string_view() : full_name.substr(0, dot);
  const std::string_view leaf = top ? full_name : full_name.substr(dot + 1);
  // For "top.clk" this hashes "top" component by component, then extends the result by "clk",
  // reaching the key that add_signal stored.
  const uint64_t parent_hash = top ? kEmptyPathHash : path_hash(head);
  const uint64_t k = extend_path_hash(parent_hash, keyed_hash(leaf)) & hash_mask_;
  const auto found = entries_by_name_.find(k, [&](uint32_t e) {
    const Entry &entry = entries_[e];
    if (text(entry.leaf) != leaf) return false;
    // A top-level name must have the root as its parent; otherwise the parent's chain must spell
    // head exactly.
    return top ? entry.parent == kRootNode : has_path(entry.parent, head);
  });
  return found ? std::optional<size_t>(*found) : std::nullopt;
}

// Walks up once to size the path, then writes it from its end: no recursion, no list of the
// ancestors.
void NameTable::append_path(NameNode node, std::string &out) const {
  size_t length = 0;
  for (NameNode n = node; n != kRootNode; n = nodes_[n].parent)
    length += nodes_[n].leaf.size + (nodes_[n].parent != kRootNode);
  const size_t start = out.size();
  out.resize(start + length);
  size_t end = out.size();
  for (NameNode n = node; n != kRootNode; n = nodes_[n].parent) {
    const std::string_view c = text(nodes_[n].leaf);
    end -= c.size();
    std::copy(c.begin(), c.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
    // Writing backwards places "b" at 2, the dot at 1 and "a" at 0, with no reversal step.
    if (nodes_[n].parent != kRootNode) out[--end] = '.';
  }
}

std::string NameTable::path(NameNode node) const {
  std::string out;
  append_path(node, out);
  return out;
}

void NameJoiner::open(NameNode node) {
  // Up to the deepest node that the open path shares, then down again.
  added_.clear();
  for (; node != kRootNode; node = names_.parent(node)) {
    const size_t depth = names_.depth(node);
    // A node of depth d is already open exactly when it sits at open_[d - 1]; stopping there keeps
    // the shared prefix.
    if (depth <= open_.size() && open_[depth - 1] == node) break;
    added_.push_back(node);
  }
  const size_t kept = node == kRootNode ? 0 : names_.depth(node);
  open_.resize(kept);
  ends_.resize(kept);
  // Cuts buffer_ back to the kept ancestor's trailing dot: from "top.a.", opening top.b keeps
  // "top." and then appends "b.".
  buffer_.resize(kept ? ends_.back() : 0);
  for (auto n = added_.rbegin(); n != added_.rend(); ++n) {
    buffer_ += names_.component(*n);
    buffer_ += '.';
    open_.push_back(*n);
    ends_.push_back(buffer_.size());
  }
}

std::string_view NameJoiner::signal_name(size_t entry) {
  open(names_.signal_parent(entry));
  buffer_ += names_.signal_leaf(entry);
  return buffer_;
}

std::string NameTable::signal_name(size_t entry) const {
  std::string out;
  const Entry &e = entries_[entry];
  // A top-level name has no path before it, hence no dot.
  if (e.parent != kRootNode) {
    append_path(e.parent, out);
    out += '.';
  }
  out += text(e.leaf);
  return out;
}

std::vector<std::string> NameTable::signal_names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  NameJoiner joiner(*this);
  for (size_t k = 0; k < entries_.size(); ++k)
    out.emplace_back(joiner.signal_name(k));
  return out;
}

std::vector<std::string> NameTable::scopes() const {
  std::vector<std::string> out;
  out.reserve(scopes_.size());
  for (const NameNode n : scopes_)
    out.push_back(path(n));
  return out;
}

} // namespace wavesift
