#include "eval/scope.hpp"

namespace wavesift {
namespace {

// The components of a dotted text, split at every dot.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t dot = text.find('.');
    out.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

// Per node, its ancestor-or-self that is a child of `scope` (kNoNode for nodes not below it).
// Parents come before their children, so one pass fills it.
std::vector<NameNode> child_on_way(const NameTable &t, NameNode scope) {
  std::vector<NameNode> out(t.node_count(), kNoNode);
  for (NameNode n = 1; n < t.node_count(); ++n)
    out[n] = t.parent(n) == scope ? n : out[t.parent(n)];
  return out;
}

// Whether a name ends with `tail` as whole components: its last components are `tail`'s.
bool ends_with_components(const NameTable &t, size_t entry,
                          const std::vector<std::string_view> &tail) {
  if (t.signal_leaf(entry) != tail.back()) return false;
  NameNode n = t.signal_parent(entry);
  for (size_t k = tail.size() - 1; k-- > 0; n = t.parent(n))
    if (n == kRootNode || t.component(n) != tail[k]) return false;
  return true;
}

// Which names begin with a text (a plain prefix test). The text's components but the last
// must be a name's first ones, through a node `base`, and its last must begin the name's next
// component: a node's, or the name's own last.
class BeginsWith {
public:
  BeginsWith(const NameTable &t, std::string_view text) : t_(t) {
    const std::vector<std::string_view> parts = components(text);
    last_ = parts.back();
    std::string_view head = text.substr(0, text.size() - last_.size());
    if (!head.empty()) {
      head.remove_suffix(1); // the dot before the last component
      const auto node = t.find_node(head);
      if (!node) return;
      base_ = *node;
    }
    const uint32_t depth = t.depth(base_) + 1;
    nodes_.assign(t.node_count(), false);
    for (NameNode n = 1; n < t.node_count(); ++n) {
      if (t.depth(n) == depth)
        nodes_[n] = t.parent(n) == base_ && t.component(n).starts_with(last_);
      else if (t.depth(n) > depth)
        nodes_[n] = nodes_[t.parent(n)];
    }
  }
  bool operator()(size_t entry) const {
    if (nodes_.empty()) return false; // the text's head is no node: no name begins so
    const NameNode p = t_.signal_parent(entry);
    return nodes_[p] || (p == base_ && t_.signal_leaf(entry).starts_with(last_));
  }

private:
  const NameTable &t_;
  std::string_view last_;
  NameNode base_ = kRootNode;
  std::vector<bool> nodes_; // nodes whose path begins with the text
};

} // namespace

std::vector<std::string> local_scopes(const Trace &trace, std::string_view scope_name) {
  const NameTable &t = trace.names();
  std::vector<std::string> out;
  // At the top, only the listed paths without a dot count; below a scope, every listed path
  // inside it gives the child it lies in. Paths are equal exactly when their nodes are.
  std::vector<NameNode> child;
  if (scope_name.empty()) {
    child.assign(t.node_count(), kNoNode);
    for (NameNode n = 1; n < t.node_count(); ++n)
      if (t.parent(n) == kRootNode) child[n] = n;
  } else {
    const auto node = t.find_node(scope_name);
    if (!node) return out; // no scope path begins with scope_name + "."
    child = child_on_way(t, *node);
  }
  std::vector<bool> added(t.node_count(), false);
  for (size_t k = 0; k < t.scope_count(); ++k) {
    const NameNode c = child[t.scope_node(k)];
    if (c == kNoNode || added[c]) continue;
    added[c] = true;
    out.push_back(t.path(c));
  }
  return out;
}

std::vector<std::string> local_signals(const Trace &trace, std::string_view scope_name) {
  const NameTable &t = trace.names();
  std::vector<std::string> out;
  // Directly inside: the name's text before its last dot is the scope (no dot at the top).
  NameNode scope = kRootNode;
  if (!scope_name.empty()) {
    const auto node = t.find_node(scope_name);
    if (!node) return out;
    scope = *node;
  }
  for (size_t k = 0; k < t.signal_count(); ++k)
    if (t.signal_parent(k) == scope) out.push_back(t.signal_name(k));
  return out;
}

std::optional<std::string> resolve(const Trace &trace, std::string_view scope_name,
                                   std::string_view short_name) {
  const std::string candidate = scope_name.empty()
                                    ? std::string(short_name)
                                    : std::string(scope_name) + "." + std::string(short_name);
  if (trace.signal_id(candidate)) return candidate;
  const NameTable &t = trace.names();
  const std::vector<std::string_view> tail = components(short_name);
  const BeginsWith begins(t, scope_name);
  for (size_t k = 0; k < t.signal_count(); ++k)
    if (ends_with_components(t, k, tail) && begins(k)) return t.signal_name(k);
  return std::nullopt;
}

// A name begins with scope + "." when the scope's node is its name's parent or above it.
std::vector<bool> nodes_inside(const NameTable &names, std::string_view scope) {
  std::vector<bool> inside(names.node_count(), false);
  if (const auto node = names.find_node(scope)) {
    inside[*node] = true;
    for (NameNode n = *node + 1; n < names.node_count(); ++n)
      inside[n] = inside[names.parent(n)];
  }
  return inside;
}

} // namespace wavesift
