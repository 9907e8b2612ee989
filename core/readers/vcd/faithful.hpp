#pragma once
// The faithful reading of VCD text, one line at a time: every declaration under the common
// naming rule, every value at its declared width (wide, four-state, real, string), values
// written before the first time line at the first time step, equal consecutive times as one
// step, and the $timescale.
//
// Besides line by line, a chunk of the dump can be read on its own (ChunkParser, against the
// declarations read so far) into a ChunkLog, which place() then fits into the trace: that is
// how chunks are read on several threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/vcd/chunk_log.hpp"
#include "readers/vcd/codes.hpp"
#include "signal/digits.hpp"
#include "trace/records.hpp"
#include "util/result.hpp"

namespace wavesift::vcd {

class FaithfulBuilder {
  // The token rules: commands, which may span lines, time steps and value changes, whose code
  // may stand on the next line. What a token completes is an Event, for the caller to carry out.
  class Tokens {
  public:
    enum class Command : uint8_t { None, Scope, Upscope, Var, Timescale, Skip };
    struct Event {
      // TimeTooLarge: a time of 2^64 or more (`text` is the token).
      enum class Kind : uint8_t { None, Opened, Closed, Time, TimeTooLarge, Change };
      Kind kind = Kind::None;
      Command command = Command::None; // Opened, Closed: one that declares or sets the unit
      char prefix = 0;                 // Change: b, r, s (any case) or the scalar digit
      std::string_view text, code;     // Change: digits, number or string, and the code
      uint64_t time = 0;               // Time
    };
    // The event a token completes; its views last until the next token. A token's text must
    // last until the end of its line.
    Event token(std::string_view tok);
    // The line of the last tokens ends: a value whose code is yet to come keeps a copy.
    void end_line() {
      if (pending_prefix_ && pending_text_.data() != kept_text_.data()) {
        kept_text_.assign(pending_text_);
        pending_text_ = kept_text_;
      }
    }
    // Arguments of the command just closed.
    const std::vector<std::string> &args() const { return args_; }
    // Outside any command and value: where every chunk starts.
    bool clean() const { return command_ == Command::None && !pending_prefix_; }

  private:
    Event open(std::string_view keyword);
    Command command_ = Command::None;
    std::vector<std::string> args_; // of the open command
    char pending_prefix_ = 0;       // b, r or s whose code is the next token
    std::string_view pending_text_; // its digits, number or string
    std::string kept_text_;         // those of a value whose code is on a later line
  };

public:
  void line(std::string_view raw);
  // The trace, or why the input cannot be read faithfully: a time past 2^64 - 1, which no
  // time step can hold (reading on would put the changes after it at an earlier time).
  Result<TraceData> finish();
  // Whether the input was refused; later lines are then ignored.
  bool failed() const { return error_.has_value(); }

  class ChunkParser {
  public:
    ChunkParser(const FaithfulBuilder &reader, ChunkLog &log) : reader_(reader), log_(log) {}
    // A line of a chunk that is all ASCII when `ascii`.
    void line(std::string_view raw, bool ascii);
    void end() { log_.clean_end = tokens_.clean(); }

  private:
    const FaithfulBuilder &reader_;
    ChunkLog &log_;
    Tokens tokens_;
    std::vector<std::string_view> words_;
    DigitDecoder digits_;
  };

  // Whether the log can stand for its chunk's lines at this point of the reading. If it can,
  // opens its time steps as those lines would have and says where its segments land; the
  // caller then writes its changes into store().
  bool place(const ChunkLog &log, Placement &at);
  SignalStore &store() { return t_.store; }
  size_t codes_known() const { return codes_.size(); }

private:
  enum class Kind : uint8_t { Bits, Real, Text };
  struct Signal {
    uint32_t width;
    Kind kind;
  };

  void apply(const Tokens::Event &e);
  void end_command(Tokens::Command done);
  void declare();
  void time(uint64_t t);
  // The signal and value of a change; false for an unknown code. The view may point into the
  // event or into `digits`.
  bool change_of(const Tokens::Event &e, DigitDecoder &digits, SignalId &id,
                 ValueView &value) const;

  TraceData t_;
  CodeTable codes_;
  std::vector<Signal> signals_; // by id
  // The open scopes, innermost last: the root while every name so far is empty.
  std::vector<NameNode> scope_stack_;
  Tokens tokens_;
  std::vector<std::string_view> words_;
  DigitDecoder digits_;
  Index index_ = 0;
  bool wrote_before_time_ = false;
  uint64_t lines_ = 0; // read so far, for the message of a refused line
  std::optional<Error> error_;
};

} // namespace wavesift::vcd
