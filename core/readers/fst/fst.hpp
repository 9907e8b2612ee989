#pragma once
// FST trace loaders: an FST file as a TraceData record by the engine's exact rules, or as a
// lazily decoded trace by the faithful rules.
//
// The container is decoded by fst::Reader (reader.hpp); the loaders give its hierarchy dotted
// names, scopes and signal ids, map FST times to time indices and convert values.
#include <cstdint>
#include <span>
#include <string>

#include "readers/fst/reader.hpp"
#include "signal/value.hpp"
#include "trace/records.hpp"
#include "trace/trace.hpp"
#include "util/result.hpp"

namespace wavesift::fst {

// Loads the FST file at `path` by the engine's exact rules. Failures: "Failed to open <path>:
// <os text>", or "FST open: ", "FST hierarchy: ", "FST signals: " followed by the reader's
// error text.
Result<TraceData> from_file(const std::string &path);

// The same for an FST image in memory (tests, fuzzing); failures as from_file's after opening.
Result<TraceData> from_bytes(std::span<const uint8_t> bytes);

// Opens the FST file at `path` for the faithful reading (faithful.hpp) as a trace that decodes
// each signal's values on first use (many at once, on every core, through prepare_columns);
// the file stays mapped while the trace lives. Opening reads the header, hierarchy, time table
// and chain indices, and fails as from_file does, adding in parentheses what the block layout
// tells of a file cut short (damage.hpp). A damaged chain met later makes the call
// that needs it throw TraceReadError ("FST signals: " + the reader's error text), as does a
// file changed in place since it was opened.
Result<TracePtr> open_faithful(const std::string &path);

// The same for an FST image in memory (copied).
Result<TracePtr> open_faithful_bytes(std::span<const uint8_t> bytes);

// The value of one FST value change: a real as Real; two-state bits as Int (the low 64 bits);
// digits and text by their bytes: NoValue (empty), Logic (any of X Z h l u w x z -), Int (only
// 0 and 1; the low 64 bits), else Text (lossy UTF-8).
SignalValue convert_value(const Value &value);

} // namespace wavesift::fst
