#include "readers/vcd/faithful.hpp"

#include <limits>

#include "trace/naming.hpp"
#include "util/text.hpp"

namespace wavesift::vcd {
namespace {

std::string join_path(const std::vector<std::string> &stack) {
  std::string path;
  for (const std::string &name : stack) {
    if (name.empty()) continue;
    if (!path.empty()) path += '.';
    path += name;
  }
  return path;
}

bool is_scalar_digit(char c) {
  switch (c) {
  case '0':
  case '1':
  case 'x':
  case 'X':
  case 'z':
  case 'Z':
  case 'u':
  case 'U':
  case 'w':
  case 'W':
  case 'l':
  case 'L':
  case 'h':
  case 'H':
  case '-':
    return true;
  default:
    return false;
  }
}

bool is_value_prefix(char c) {
  return c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S';
}

} // namespace

void FaithfulBuilder::line(std::string_view raw) {
  text::split_ws(raw, tokens_, std::numeric_limits<size_t>::max());
  for (const std::string_view tok : tokens_)
    token(tok);
}

void FaithfulBuilder::token(std::string_view tok) {
  if (command_ != Command::None) {
    if (tok == "$end") return end_command();
    if (command_ != Command::Skip) args_.emplace_back(tok);
    return;
  }
  if (pending_kind_) {
    const char kind = pending_kind_;
    pending_kind_ = 0;
    return change(kind, pending_text_, tok);
  }
  switch (tok.front()) {
  case '$':
    return start_command(tok);
  case '#':
    return time(tok.substr(1));
  default:
    break;
  }
  if (is_value_prefix(tok.front())) {
    pending_kind_ = tok.front();
    pending_text_.assign(tok.substr(1));
    return;
  }
  // A scalar change: one digit, then the code.
  if (tok.size() >= 2 && is_scalar_digit(tok.front()))
    change(tok.front(), tok.substr(0, 1), tok.substr(1));
}

void FaithfulBuilder::start_command(std::string_view keyword) {
  args_.clear();
  if (keyword == "$scope") {
    command_ = Command::Scope;
  } else if (keyword == "$upscope") {
    command_ = Command::Upscope;
  } else if (keyword == "$var") {
    command_ = Command::Var;
  } else if (keyword == "$timescale") {
    command_ = Command::Timescale;
  } else if (keyword == "$dumpvars" || keyword == "$dumpall" || keyword == "$dumpon" ||
             keyword == "$dumpoff" || keyword == "$end") {
    // Markers around ordinary value changes, which are read as such.
  } else {
    command_ = Command::Skip; // $comment, $date, $version, $enddefinitions, unknown ones
  }
}

void FaithfulBuilder::end_command() {
  const Command done = command_;
  command_ = Command::None;
  switch (done) {
  case Command::Scope: {
    // "$scope module top $end": the name is the last word.
    scope_stack_.push_back(args_.empty() ? std::string() : args_.back());
    std::string path = join_path(scope_stack_);
    if (!path.empty() && scope_seen_.emplace(path, true).second) t_.scopes.push_back(path);
    break;
  }
  case Command::Upscope:
    if (!scope_stack_.empty()) scope_stack_.pop_back();
    break;
  case Command::Var:
    declare();
    break;
  case Command::Timescale: {
    std::string body;
    for (const std::string &a : args_)
      body += a;
    if (const auto ts = parse_timescale(body)) t_.timescale = *ts;
    break;
  }
  case Command::None:
  case Command::Skip:
    break;
  }
}

// $var type size code reference [range] $end
void FaithfulBuilder::declare() {
  if (args_.size() < 4) return;
  const std::string_view type = args_[0];
  Kind kind = Kind::Bits;
  if (type == "real" || type == "realtime" || type == "real_parameter") kind = Kind::Real;
  if (type == "string") kind = Kind::Text;
  const auto size = parse_u64_decimal(args_[1]);
  uint32_t width = size && *size <= UINT32_MAX ? static_cast<uint32_t>(*size) : 1;
  if (kind == Kind::Real) width = 64;
  if (kind == Kind::Text) width = 0;

  std::vector<std::string_view> trailing(args_.begin() + 4, args_.end());
  const std::string name = signal_reference(args_[3], trailing);
  std::string full = join_path(scope_stack_);
  if (!full.empty()) full += '.';
  full += name;
  // The first declaration of a full name holds it, as in FST; a later one is passed over.
  if (t_.name_to_id.count(full)) return;

  const std::string_view code = args_[2];
  SignalId id;
  if (const SignalId *known = codes_.find(code)) {
    id = *known;
  } else {
    id = codes_.insert(code, signals_.size());
    signals_.push_back(Signal{width, kind});
  }
  t_.signal_names.push_back(full);
  t_.widths[full] = width;
  t_.name_to_id[std::move(full)] = id;
}

void FaithfulBuilder::time(std::string_view digits) {
  const auto t = parse_u64_decimal(digits);
  if (!t) return;
  if (t_.timestamps.empty()) {
    // Values written before the first time line (an initial $dumpvars) belong to this step.
    t_.timestamps.push_back(*t);
    return;
  }
  if (*t == t_.timestamps.back()) return;
  t_.timestamps.push_back(*t);
  index_ = t_.timestamps.size() - 1;
  t_.store.forward_fill(index_);
}

void FaithfulBuilder::change(char kind, std::string_view text, std::string_view code) {
  const SignalId *id = codes_.find(code);
  if (!id) return;
  const Signal &s = signals_[*id];
  switch (kind) {
  case 'r':
  case 'R': {
    const auto real = text::parse_real(text);
    if (!real) return write(*id, ValueView());
    ValueView v;
    v.tag = Tag::Real;
    v.real = *real;
    return write(*id, v);
  }
  case 's':
  case 'S': {
    ValueView v;
    v.tag = Tag::Text;
    v.size = static_cast<uint32_t>(text.size());
    v.data = reinterpret_cast<const uint8_t *>(text.data());
    return write(*id, v);
  }
  default:
    return write(*id, digits_.decode(text, s.kind == Kind::Bits ? s.width : 0));
  }
}

void FaithfulBuilder::write(SignalId id, const ValueView &value) {
  if (t_.timestamps.empty()) wrote_before_time_ = true;
  t_.store.set(id, index_, value);
}

TraceData FaithfulBuilder::finish() {
  // Values without any time line still happened: at time 0.
  if (t_.timestamps.empty() && wrote_before_time_) t_.timestamps.push_back(0);
  t_.unknown_width = 0;
  return std::move(t_);
}

} // namespace wavesift::vcd
