#pragma once
// A column read run by run, for scans that combine the runs of several columns.
//
// The runs are those a ColumnCursor sees: each record clipped to the column's length, then
// one NoValue run from the length on. A run's value is handed out as a number when it is an
// Int (or "no number" for NoValue); any other variant is reported as such, for the caller to
// evaluate that stretch another way.
//
//   ColumnRuns runs(column);
//   runs.seek(p); // the runs that meet positions [p, q):
//   runs.emit_until(q, [&](uint64_t start, RunValue v) { use(std::max(start, p), v); });
#include <algorithm>
#include <cstdint>

#include "signal/store.hpp"
#include "signal/value_codec.hpp"

namespace wavesift {

// A run's value as the numeric scan reads it.
struct RunValue {
  uint64_t number = 0;
  bool known = false;  // an Int (else NoValue)
  bool numeric = true; // an Int or NoValue; false for every other variant
};

class ColumnRuns {
public:
  explicit ColumnRuns(const Column *column);
  // Makes the run that holds position p the current one. Cheapest for ascending positions.
  void seek(uint64_t p);
  // The current run: [start, end), end UINT64_MAX for the last.
  uint64_t start() const { return s_.start; }
  uint64_t end() const { return s_.end; }
  RunValue value() const { return value_at(s_.value); }
  // Moves to the following run; only while end() < UINT64_MAX.
  void next() { advance(s_, length_, records_); }
  // Calls emit(start, value) for the current run and the following ones until the run that
  // holds position to - 1, which stays the current one. Stops early, returning false, at a
  // value that is not numeric (not emitted, and the current run).
  template <class Emit> bool emit_until(uint64_t to, Emit &&emit) {
    State s = s_; // a local copy: the emitter's stores cannot touch it
    const uint64_t length = length_, records = records_;
    bool numeric = true;
    for (;;) {
      const RunValue v = value_at(s.value);
      if (!v.numeric) {
        numeric = false;
        break;
      }
      emit(s.start, v);
      if (s.end >= to) break;
      advance(s, length, records);
    }
    s_ = s;
    return numeric;
  }

private:
  struct State {
    uint64_t start = 0, end = UINT64_MAX;
    uint64_t record = 0;            // index of the current record; records when past the length
    const uint8_t *value = nullptr; // encoded value of the current record
    const uint8_t *next = nullptr;  // the following record's start delta
  };

  static RunValue value_at(const uint8_t *value) {
    const uint8_t head = *value;
    if (head < codec::kSmallIntLimit) return {head, true, true};
    return value_long(value);
  }
  static RunValue value_long(const uint8_t *value);
  // The current record begins at s.start and holds the value at record_value.
  static void enter_record(State &s, const uint8_t *record_value, uint64_t length,
                           uint64_t records) {
    s.value = record_value;
    s.next = record_value + codec::encoded_size(record_value);
    s.end = length;
    if (s.record + 1 < records) {
      const uint8_t *q = s.next;
      s.end = std::min(s.start + codec::get_varint(q), length);
    }
  }
  // The NoValue run past the column's length.
  static void enter_tail(State &s, uint64_t length, uint64_t records) {
    s.record = records;
    s.start = records ? length : 0;
    s.end = UINT64_MAX;
    s.value = &codec::kNoValue;
  }
  static void advance(State &s, uint64_t length, uint64_t records) {
    if (s.end >= length) return enter_tail(s, length, records);
    ++s.record;
    s.start = s.end;
    const uint8_t *record = s.next;
    codec::get_varint(record);
    enter_record(s, record, length, records);
  }
  void seek_checkpoint(uint64_t p);

  const Column *col_;
  uint64_t length_ = 0, records_ = 0;
  State s_;
};

} // namespace wavesift
