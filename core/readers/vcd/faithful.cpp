/*
 * Reads VCD text into a TraceData one whitespace-separated word at a time. Tokens turns each word
 * into an Event, keeping an open command's arguments across lines and holding a value prefix until
 * its code arrives. apply() then acts on the event: a closed command declares a scope or signal or
 * sets the timescale, a time opens a step, and a change is decoded by its signal's kind and width
 * and stored at the current index. ChunkParser runs its own Tokens over a chunk against the
 * builder's code table, and place() accepts the resulting log only when nothing in it needs the
 * live reader. A refused time sets error_, after which no further line is read.
 */
#include "readers/vcd/faithful.hpp"

#include <limits>

#include "readers/vcd/words.hpp"
#include "trace/naming.hpp"
#include "util/text.hpp"

namespace wavesift::vcd {
namespace {

// A token that opens with one of these and has at least one more character is a scalar change: the
// digit, then the code.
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

// Prefixes whose digits, number or string fill the token, with the code coming as the next token.
bool is_value_prefix(char c) {
  return c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S';
}

// Decimal digits with an optional leading '+', as a time is written.
bool is_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// At most 40 characters of the token are shown, then "..."; a 50-digit time shows its first 40
// digits.
Error time_too_large(std::string_view token, uint64_t line) {
  constexpr size_t kShown = 40;
  std::string shown(token.substr(0, kShown));
  if (token.size() > kShown) shown += "...";
  return Error{"VCD line " + std::to_string(line) + ": time " + shown +
               " is too large: times go up to 18446744073709551615 (2^64 - 1)"};
}

} // namespace

// Inside a command, every token up to "$end" is an argument, so a command may span lines;
// arguments of a skipped command are dropped, and closing one reports nothing.
FaithfulBuilder::Tokens::Event FaithfulBuilder::Tokens::token(std::string_view tok) {
  Event e;
  if (command_ != Command::None) {
    if (tok == "$end") {
      if (command_ != Command::Skip) {
        e.kind = Event::Kind::Closed;
        e.command = command_;
      }
      command_ = Command::None;
    } else if (command_ != Command::Skip) {
      args_.emplace_back(tok);
    }
    return e;
  }
  // A pending prefix takes this token as its code, whatever it starts with.
  if (pending_prefix_) {
    e.kind = Event::Kind::Change;
    e.prefix = pending_prefix_;
    e.text = pending_text_;
    e.code = tok;
    pending_prefix_ = 0;
    return e;
  }
  switch (tok.front()) {
  case '$':
    return open(tok);
  case '#':
    // All-decimal text that parse_u64_decimal refuses is taken as too large; any other text after
    // '#' yields no event and is ignored.
    if (const auto t = parse_u64_decimal(tok.substr(1))) {
      e.kind = Event::Kind::Time;
      e.time = *t;
    } else if (is_decimal(tok.substr(1))) {
      e.kind = Event::Kind::TimeTooLarge;
      e.text = tok;
    }
    return e;
  default:
    break;
  }
  // "b1010 !" gives prefix 'b', text "1010", code "!"; "1!" gives prefix '1', text "1", code "!".
  // A lone "1" yields nothing.
  if (is_value_prefix(tok.front())) {
    pending_prefix_ = tok.front();
    pending_text_ = tok.substr(1);
  } else if (tok.size() >= 2 && is_scalar_digit(tok.front())) {
    // A scalar change: one digit, then the code.
    e.kind = Event::Kind::Change;
    e.prefix = tok.front();
    e.text = tok.substr(0, 1);
    e.code = tok.substr(1);
  }
  return e;
}

// Dump markers leave command_ at None, so the changes that follow are read as plain changes, and a
// stray "$end" is dropped.
FaithfulBuilder::Tokens::Event FaithfulBuilder::Tokens::open(std::string_view keyword) {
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
  Event e;
  // Only commands the builder acts on report Opened; ChunkParser uses this to hand the chunk back
  // to the live reader.
  if (command_ != Command::None && command_ != Command::Skip) {
    e.kind = Event::Kind::Opened;
    e.command = command_;
  }
  return e;
}

// lines_ is counted before parsing, so a refused time's message carries this line's 1-based
// number.
void FaithfulBuilder::line(std::string_view raw) {
  if (error_) return;
  ++lines_;
  text::split_ws(raw, words_, std::numeric_limits<size_t>::max());
  for (const std::string_view word : words_) {
    apply(tokens_.token(word));
    if (error_) return;
  }
  // Run after every word so that a prefix whose code is on the next line keeps a copy of its text,
  // because these word views end with the line.
  tokens_.end_line();
}

void FaithfulBuilder::apply(const Tokens::Event &e) {
  switch (e.kind) {
  case Tokens::Event::Kind::Closed:
    return end_command(e.command);
  case Tokens::Event::Kind::Time:
    return time(e.time);
  case Tokens::Event::Kind::TimeTooLarge:
    error_ = time_too_large(e.text, lines_);
    return;
  case Tokens::Event::Kind::Change: {
    SignalId id;
    ValueView value;
    if (!change_of(e, digits_, id, value)) return;
    // index_ is still 0 here, so the value lands on the step the first time line will open; the
    // flag makes finish() add time 0 if none comes.
    if (t_.timestamps.empty()) wrote_before_time_ = true;
    return t_.store.set(id, index_, value);
  }
  case Tokens::Event::Kind::None:
  case Tokens::Event::Kind::Opened:
    return;
  }
}

void FaithfulBuilder::end_command(Tokens::Command done) {
  const std::vector<std::string> &args = tokens_.args();
  switch (done) {
  case Tokens::Command::Scope: {
    // "$scope module top $end": the name is the last word. An empty name adds nothing to the
    // path, and an empty path is no scope.
    const NameNode parent = scope_stack_.empty() ? kRootNode : scope_stack_.back();
    // "$scope module top $end" leaves args {"module", "top"}.
    const bool named = !args.empty() && !args.back().empty();
    // An unnamed scope pushes its parent again, so its $upscope still pops exactly one level.
    scope_stack_.push_back(named ? t_.names.add_node(parent, args.back()) : parent);
    if (scope_stack_.back() != kRootNode) t_.names.list_scope_once(scope_stack_.back());
    break;
  }
  case Tokens::Command::Upscope:
    if (!scope_stack_.empty()) scope_stack_.pop_back();
    break;
  case Tokens::Command::Var:
    declare();
    break;
  case Tokens::Command::Timescale: {
    std::string body;
    // Arguments are joined without spaces, so "1 ns" and "1ns" both parse as "1ns"; an unparsable
    // body leaves the timescale unchanged.
    for (const std::string &a : args)
      body += a;
    if (const auto ts = parse_timescale(body)) t_.timescale = *ts;
    break;
  }
  case Tokens::Command::None:
  case Tokens::Command::Skip:
    break;
  }
}

// $var type size code reference [range] $end
void FaithfulBuilder::declare() {
  const std::vector<std::string> &args = tokens_.args();
  // args are type, size, code, reference and optional range words; fewer than four declares
  // nothing.
  if (args.size() < 4) return;
  const std::string_view type = args[0];
  Kind kind = Kind::Bits;
  if (type == "real" || type == "realtime" || type == "real_parameter") kind = Kind::Real;
  if (type == "string") kind = Kind::Text;
  const auto size = parse_u64_decimal(args[1]);
  // A missing or non-numeric size, or one above 32 bits, gives width 1. Reals are always 64 wide,
  // strings 0.
  uint32_t width = size && *size <= UINT32_MAX ? static_cast<uint32_t>(*size) : 1;
  if (kind == Kind::Real) width = 64;
  if (kind == Kind::Text) width = 0;

  // Range words such as "[7:0]" go to signal_reference, which builds the full name.
  std::vector<std::string_view> trailing(args.begin() + 4, args.end());
  const std::string name = signal_reference(args[3], trailing);
  // The first declaration of a full name holds it, as in FST; a later one is passed over.
  const NameNode scope = scope_stack_.empty() ? kRootNode : scope_stack_.back();
  const NameTable::Added added = t_.names.add_signal(scope, name);
  // A repeated full name registers nothing, not even its code.
  if (!added.added) return;

  const std::string_view code = args[2];
  SignalId id;
  // A code shared by several names keeps the id and Signal of its first declaration, so signals_
  // never changes kind or width for it.
  if (const SignalId *known = codes_.find(code)) {
    id = *known;
  } else {
    // Ids are handed out densely from 0, so they index signals_ directly.
    id = codes_.insert(code, signals_.size());
    signals_.push_back(Signal{width, kind});
  }
  t_.names.set_signal(added.entry, id, width);
}

void FaithfulBuilder::time(uint64_t t) {
  if (t_.timestamps.empty()) {
    // Values written before the first time line (an initial $dumpvars) belong to this step.
    t_.timestamps.push_back(t);
    return;
  }
  // A time equal to the last is the same step; any other time, even an earlier one, opens a new
  // step.
  if (t == t_.timestamps.back()) return;
  t_.timestamps.push_back(t);
  index_ = t_.timestamps.size() - 1;
  t_.store.forward_fill(index_);
}

bool FaithfulBuilder::change_of(const Tokens::Event &e, DigitDecoder &digits, SignalId &id,
                                ValueView &value) const {
  const SignalId *known = codes_.find(e.code);
  if (!known) return false;
  id = *known;
  value = ValueView();
  switch (e.prefix) {
  case 'r':
  case 'R':
    // An unparsable real leaves an empty value, yet the change is still stored.
    if (const auto real = text::parse_real(e.text)) {
      value.tag = Tag::Real;
      value.real = *real;
    }
    return true;
  case 's':
  case 'S':
    value.tag = Tag::Text;
    value.size = static_cast<uint32_t>(e.text.size());
    // The view points into the token, which lasts until the next one; apply stores it at once.
    value.data = reinterpret_cast<const uint8_t *>(e.text.data());
    return true;
  default: {
    const Signal &s = signals_[id];
    // A digit change to a real or string signal is decoded at width 0.
    value = digits.decode(e.text, s.kind == Kind::Bits ? s.width : 0);
    return true;
  }
  }
}

Result<TraceData> FaithfulBuilder::finish() {
  // A refused input yields only its error, never the part read before it.
  if (error_) return *error_;
  // Values without any time line still happened: at time 0.
  if (t_.timestamps.empty() && wrote_before_time_) t_.timestamps.push_back(0);
  t_.unknown_width = 0;
  return std::move(t_);
}

void FaithfulBuilder::ChunkParser::line(std::string_view raw, bool ascii) {
  // Counted so that place() can advance lines_ by the chunk's lines.
  ++log_.lines;
  split_words(raw, ascii, words_);
  for (const std::string_view word : words_) {
    const Tokens::Event e = tokens_.token(word);
    switch (e.kind) {
    case Tokens::Event::Kind::Opened:
    case Tokens::Event::Kind::TimeTooLarge:
      // A declaration or a time unit, or a refused time (whose message needs the line number
      // that only the live reader knows): for the live reader only.
      log_.replay = true;
      // The log will be handed back anyway, so the rest of the line is not read.
      return;
    case Tokens::Event::Kind::Time:
      // Equal consecutive times are one step.
      if (log_.times.empty() || log_.times.back() != e.time) log_.open_segment(e.time);
      break;
    case Tokens::Event::Kind::Change: {
      SignalId id;
      ValueView value;
      // An unknown code is harmless only if no code was declared after the chunk was parsed;
      // place() checks this.
      if (reader_.change_of(e, digits_, id, value))
        log_.change(id, value);
      else
        log_.unknown_codes = true;
      break;
    }
    case Tokens::Event::Kind::None:
    case Tokens::Event::Kind::Closed:
      break;
    }
  }
  tokens_.end_line();
}

bool FaithfulBuilder::place(const ChunkLog &log, Placement &at) {
  // Rejected when the chunk ends inside a command or value, the live tokens are mid-command, or
  // the code table has grown since the chunk was read.
  if (log.replay || !log.clean_end || !tokens_.clean() ||
      (log.unknown_codes && log.codes_known != codes_.size()))
    return false;
  if (log.changes_before_time && t_.timestamps.empty()) wrote_before_time_ = true;
  lines_ += log.lines;
  // Changes before the chunk's first time belong to the current index; at.second is where its
  // first time step lands.
  at.first = index_;
  for (size_t k = 0; k < log.times.size(); ++k) {
    time(log.times[k]);
    if (k == 0) at.second = index_;
  }
  return true;
}

} // namespace wavesift::vcd
