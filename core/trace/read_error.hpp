#pragma once
// A trace that reads its file as queries need it (the faithful FST trace decodes each signal
// on first use) can meet a damaged part of the file after it was opened. Trace::column() has
// no error result, so the trace throws this from the call that needed the data; the Python
// layer raises it as ValueError with the same text.
#include <stdexcept>

namespace wavesift {

class TraceReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace wavesift
