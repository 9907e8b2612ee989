#pragma once
// The faithful reading of VCD text, one line at a time: every declaration under the common
// naming rule, every value at its declared width (wide, four-state, real, string), values
// written before the first time line at the first time step, equal consecutive times as one
// step, and the $timescale.
#include <string>
#include <string_view>
#include <vector>

#include "readers/vcd/codes.hpp"
#include "signal/digits.hpp"
#include "trace/records.hpp"

namespace wavesift::vcd {

class FaithfulBuilder {
public:
  void line(std::string_view raw);
  TraceData finish();

private:
  enum class Command : uint8_t { None, Scope, Upscope, Var, Timescale, Skip };
  enum class Kind : uint8_t { Bits, Real, Text };
  struct Signal {
    uint32_t width;
    Kind kind;
  };

  void token(std::string_view tok);
  void start_command(std::string_view keyword);
  void end_command();
  void declare();
  void time(std::string_view digits);
  void change(char kind, std::string_view text, std::string_view code);
  void write(SignalId id, const ValueView &value);

  TraceData t_;
  CodeTable codes_;
  std::vector<Signal> signals_; // by id
  std::vector<std::string> scope_stack_;
  StringMap<bool> scope_seen_;
  Command command_ = Command::None;
  std::vector<std::string> args_; // tokens of the open command; a command may span lines
  char pending_kind_ = 0;         // b, r or s whose code is the next token
  std::string pending_text_;
  std::vector<std::string_view> tokens_;
  DigitDecoder digits_;
  Index index_ = 0;
  bool wrote_before_time_ = false;
};

} // namespace wavesift::vcd
