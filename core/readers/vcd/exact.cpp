#include "readers/vcd/exact.hpp"

#include "signal/bitpack.hpp"
#include "util/text.hpp"

namespace wavesift::vcd {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A keyword line that changes the declarations: $scope, $upscope or $var, each by its prefix.
bool declares(std::string_view s) {
  return starts_with(s, "$scope") || starts_with(s, "$upscope") || starts_with(s, "$var");
}

// The time of a '#' line (trimmed); 0 when it is no number.
uint64_t time_of(std::string_view s) {
  return parse_u64_decimal(text::trim(s.substr(1))).value_or(0);
}

// The identifier code and value of a value line (trimmed); false for a line that stores
// nothing whatever its code. A four-state vector's bits go to `bits`, which the view then
// points into.
bool value_of(std::string_view s, std::vector<uint8_t> &bits, std::string_view &code,
              ValueView &value) {
  const char c = s.front();
  switch (c) {
  case '0':
  case '1':
    code = s.substr(1);
    value = ValueView::of_int(c == '1');
    return true;
  case 'x':
  case 'X':
    code = s.substr(1);
    value = ValueView();
    return true;
  case 'z':
  case 'Z': {
    static const uint8_t z = static_cast<uint8_t>(LogicBit::Z);
    code = s.substr(1);
    value = ValueView();
    value.tag = Tag::Logic;
    value.data = &z;
    value.size = 1;
    return true;
  }
  case 'b':
  case 'B':
  case 'r':
  case 'R':
    break;
  default:
    return false;
  }
  // A vector or a real: digits, one space, the code.
  const size_t space = s.find(' ');
  if (space == std::string_view::npos) return false;
  code = text::trim(s.substr(space + 1));
  const std::string_view digits = s.substr(1, space - 1);
  value = ValueView();
  if (c == 'r' || c == 'R') {
    value.tag = Tag::Real;
    value.real = text::parse_real(digits).value_or(0.0);
  } else if (digits.empty()) {
    // NoValue
  } else if (!has_xz_digit(digits)) {
    value = ValueView::of_int(pack_binary_digits(digits));
  } else {
    bits.resize(digits.size());
    for (size_t k = 0; k < digits.size(); ++k)
      bits[k] = static_cast<uint8_t>(logic_bit_from_char(digits[k]));
    value.tag = Tag::Logic;
    value.data = bits.data();
    value.size = static_cast<uint32_t>(bits.size());
  }
  return true;
}

} // namespace

// Unknown names read as zero bits wide in a VCD trace.
ExactBuilder::ExactBuilder() {
  t_.unknown_width = 0;
}

void ExactBuilder::line(std::string_view raw) {
  const std::string_view s = text::trim(raw);
  if (s.empty()) return;
  const char c = s.front();
  if (c == '#') return open_index(time_of(s));
  if (c == '$') return keyword_line(s);
  if (!in_dump_) return;
  std::string_view code;
  ValueView value;
  if (!value_of(s, bits_, code, value)) return;
  const SignalId *id = codes_.find(code);
  if (!id) return;
  if (value.tag != Tag::Logic) return queue(*id, value);
  flush(); // the bits live in a buffer the next line reuses
  t_.store.set(*id, index_, value);
}

TraceData ExactBuilder::finish() {
  flush();
  return std::move(t_);
}

void ExactBuilder::keyword_line(std::string_view s) {
  if (starts_with(s, "$scope")) {
    text::split_ws(s, tokens_, 3);
    if (tokens_.size() < 3) return;
    const NameNode parent = scope_stack_.empty() ? kRootNode : scope_stack_.back();
    scope_stack_.push_back(t_.names.add_node(parent, tokens_[2]));
    t_.names.list_scope_once(scope_stack_.back());
  } else if (starts_with(s, "$upscope")) {
    if (!scope_stack_.empty()) scope_stack_.pop_back();
  } else if (starts_with(s, "$var")) {
    var_line(s);
  }
}

void ExactBuilder::var_line(std::string_view s) {
  text::split_ws(s, tokens_, 5);
  if (tokens_.size() < 5) return;
  const auto size = parse_u64_decimal(tokens_[2]);
  const uint32_t width = size && *size <= UINT32_MAX ? static_cast<uint32_t>(*size) : 1;
  const std::string_view code = tokens_[3];
  std::string_view name = tokens_[4];
  if (const size_t bracket = name.find('['); bracket != std::string_view::npos)
    name = name.substr(0, bracket);

  SignalId id;
  if (const SignalId *known = codes_.find(code)) {
    id = *known;
  } else {
    id = codes_.insert(code, next_id_++);
  }
  // A later declaration of a full name keeps its place in the list and takes its id and width.
  const NameNode scope = scope_stack_.empty() ? kRootNode : scope_stack_.back();
  t_.names.set_signal(t_.names.add_signal(scope, name).entry, id, width);
}

void ExactBuilder::open_index(uint64_t time) {
  t_.timestamps.push_back(time);
  flush(); // queued writes belong to the previous index
  index_ = t_.timestamps.size() - 1;
  if (index_ != 0) t_.store.forward_fill(index_);
  in_dump_ = true;
}

// Writes wait a few lines in a queue while their column's header, then its tail, are fetched
// into cache: a dump cycles through thousands of columns, and each write would otherwise
// stall on both. The queue keeps their order and is emptied before the index moves on.
// Queued values carry no pointer into the line.
void ExactBuilder::queue(SignalId id, const ValueView &v) {
  if (pending_count_ == kQueueDepth) apply_oldest();
  const size_t slot = (pending_head_ + pending_count_) % kQueueDepth;
  pending_[slot] = Pending{id, v};
  ++pending_count_;
  t_.store.prefetch_column(id);
  const size_t middle = (pending_head_ + pending_count_ / 2) % kQueueDepth;
  t_.store.prefetch_tail(pending_[middle].id);
}

void ExactBuilder::apply_oldest() {
  const Pending &p = pending_[pending_head_];
  t_.store.set(p.id, index_, p.value);
  pending_head_ = (pending_head_ + 1) % kQueueDepth;
  --pending_count_;
}

void ExactBuilder::flush() {
  while (pending_count_)
    apply_oldest();
}

void ExactBuilder::ChunkParser::line(std::string_view raw, bool) {
  const std::string_view s = text::trim(raw);
  if (s.empty()) return;
  switch (s.front()) {
  case '#':
    return log_.open_segment(time_of(s));
  case '$':
    if (declares(s)) log_.replay = true;
    return;
  default:
    break;
  }
  std::string_view code;
  ValueView value;
  if (!value_of(s, bits_, code, value)) return;
  if (const SignalId *id = reader_.codes_.find(code))
    log_.change(*id, value);
  else
    log_.unknown_codes = true;
}

bool ExactBuilder::place(const ChunkLog &log, Placement &at) {
  if (log.replay || (log.unknown_codes && log.codes_known != codes_.size())) return false;
  // Value lines before the first '#' line of all are not read: let the live reader see them.
  if (!in_dump_ && log.changes_before_time) return false;
  flush(); // queued writes go before the log's
  at.first = index_;
  for (size_t k = 0; k < log.times.size(); ++k) {
    open_index(log.times[k]);
    if (k == 0) at.second = index_;
  }
  return true;
}

} // namespace wavesift::vcd
