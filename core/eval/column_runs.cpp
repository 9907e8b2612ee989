/*
 * Holds the out-of-line parts of ColumnRuns: setup, decoding of values that are not small ints,
 * and seeking. A seek first checks the current run, then steps forward at most kMaxSteps runs.
 * Only after that does it binary-search the checkpoints and walk forward from the first record of
 * that block.
 */
#include "eval/column_runs.hpp"

namespace wavesift {
namespace {

// Runs to step over before a seek ahead uses the checkpoints instead.
constexpr int kMaxSteps = 8;

} // namespace

ColumnRuns::ColumnRuns(const Column *column) : col_(column) {
  length_ = col_ ? col_->length : 0;
  records_ = col_ ? col_->records : 0;
  // With no records the whole column is the NoValue tail, starting at 0.
  if (records_ == 0)
    enter_tail(s_, length_, records_);
  else
    seek_checkpoint(0);
}

RunValue ColumnRuns::value_long(const uint8_t *value) {
  const uint8_t head = *value;
  if (head == codec::kNoValue) return {};
  if (head == codec::kInt) {
    const uint8_t *p = value + 1;
    // A varint Int is known and numeric; any other head is a variant the numeric scan leaves to
    // the caller.
    return {codec::get_varint(p), true, true};
  }
  return {0, false, false};
}

void ColumnRuns::seek(uint64_t p) {
  if (p >= s_.start && p < s_.end) return;
  if (p >= length_ || records_ == 0) return enter_tail(s_, length_, records_);
  // A seek backwards goes straight to the checkpoints, since runs can only be stepped forward.
  if (p > s_.start) {
    for (int steps = 0; steps < kMaxSteps; ++steps) {
      next();
      if (p < s_.end) return;
    }
  }
  seek_checkpoint(p);
}

void ColumnRuns::seek_checkpoint(uint64_t p) {
  const auto &starts = col_->cp_start;
  const size_t block =
      static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
  const uint8_t *record = col_->bytes.data() + col_->cp_offset[block];
  // The record's start delta is skipped; the block's start comes from cp_start instead.
  codec::get_varint(record);
  s_.start = starts[block];
  s_.record = block * SignalStore::kBlock;
  enter_record(s_, record, length_, records_);
  while (p >= s_.end)
    next();
}

} // namespace wavesift
