#include "trace/name_table.hpp"

#include <algorithm>
#include <stdexcept>

#include "util/keyed_hash.hpp"

namespace wavesift {

NameTable::NameTable() : NameTable(~uint64_t{0}) {}

NameTable::NameTable(uint64_t hash_mask) : hash_mask_(hash_mask) {
  nodes_.push_back(Node{});
  listed_.push_back(false);
}

NameTable::Span NameTable::store(std::string_view s) {
  if (s.size() > UINT32_MAX) throw std::length_error("NameTable: name too long");
  const Span span{arena_.size(), static_cast<uint32_t>(s.size())};
  arena_.append(s);
  return span;
}

uint64_t NameTable::key_hash(NameNode parent, std::string_view component) const {
  return keyed_hash(parent, component) & hash_mask_;
}

std::optional<NameNode> NameTable::find_child(NameNode parent, std::string_view component) const {
  return children_.find(key_hash(parent, component), [&](uint32_t n) {
    return nodes_[n].parent == parent && text(nodes_[n].leaf) == component;
  });
}

NameNode NameTable::child(NameNode parent, std::string_view component) {
  const uint64_t h = key_hash(parent, component);
  const auto found = children_.find(h, [&](uint32_t n) {
    return nodes_[n].parent == parent && text(nodes_[n].leaf) == component;
  });
  if (found) return *found;
  if (nodes_.size() >= kNoNode) throw std::length_error("NameTable: too many scopes");
  const auto node = static_cast<NameNode>(nodes_.size());
  nodes_.push_back(Node{store(component), parent, nodes_[parent].depth + 1});
  listed_.push_back(false);
  children_.insert(h, node);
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
  const uint64_t h = key_hash(parent, name);
  const auto found = signals_.find(h, [&](uint32_t e) {
    return entries_[e].parent == parent && text(entries_[e].leaf) == name;
  });
  if (found) return Added{*found, false};
  if (entries_.size() >= (size_t{1} << 31)) throw std::length_error("NameTable: too many names");
  const size_t entry = entries_.size();
  entries_.push_back(Entry{store(name), parent});
  ids_.push_back(kNoSignal);
  widths_.push_back(0);
  signals_.insert(h, static_cast<uint32_t>(entry));
  return Added{entry, true};
}

void NameTable::set_signal(size_t entry, SignalId id, uint32_t width) {
  ids_[entry] = id;
  widths_[entry] = width;
}

std::optional<NameNode> NameTable::find_node(std::string_view path) const {
  NameNode node = kRootNode;
  for (;;) {
    const size_t dot = path.find('.');
    const auto next = find_child(node, path.substr(0, dot));
    if (!next) return std::nullopt;
    node = *next;
    if (dot == std::string_view::npos) return node;
    path.remove_prefix(dot + 1);
  }
}

std::optional<size_t> NameTable::find_signal(std::string_view full_name) const {
  NameNode parent = kRootNode;
  const size_t dot = full_name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto node = find_node(full_name.substr(0, dot));
    if (!node) return std::nullopt;
    parent = *node;
    full_name.remove_prefix(dot + 1);
  }
  const auto found = signals_.find(key_hash(parent, full_name), [&](uint32_t e) {
    return entries_[e].parent == parent && text(entries_[e].leaf) == full_name;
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
    if (nodes_[n].parent != kRootNode) out[--end] = '.';
  }
}

std::string NameTable::path(NameNode node) const {
  std::string out;
  append_path(node, out);
  return out;
}

void NameTable::append_signal_name(size_t entry, std::string &out) const {
  const Entry &e = entries_[entry];
  if (e.parent != kRootNode) {
    append_path(e.parent, out);
    out += '.';
  }
  out += text(e.leaf);
}

std::string NameTable::signal_name(size_t entry) const {
  std::string out;
  append_signal_name(entry, out);
  return out;
}

std::vector<std::string> NameTable::signal_names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (size_t k = 0; k < entries_.size(); ++k)
    out.push_back(signal_name(k));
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
