#!/bin/sh
# Regenerates the traces and the expectations in this folder from handshake.sv, reqack.sv and
# fifo.sv (see README.md). Needs iverilog/vvp and verilator on PATH. CI does not run this: the
# produced files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The monitor's lines (FAIL, PENDING, SUMMARY, LATENCY, UNMATCHED, DISABLED) of one run.
expectations() { grep -E '^(FAIL|PENDING|SUMMARY|LATENCY|UNMATCHED|DISABLED) ' "$1"; }

for design in handshake reqack fifo; do
  # Icarus Verilog, dumping VCD.
  iverilog -g2012 -o "$work/$design.vvp" "$design.sv"
  vvp -n "$work/$design.vvp" +dump="$design.iverilog.vcd" >"$work/$design.iverilog.log"
  expectations "$work/$design.iverilog.log" >"$design.iverilog.expect"

  # Verilator, dumping FST: an independent simulator of the same stimulus.
  verilator --binary --timing --trace-fst -Wno-fatal -Wno-WIDTH --top-module "$design" \
    --Mdir "$work/vl-$design" -o "$design" "$design.sv" >"$work/vl-$design.build.log" 2>&1
  "$work/vl-$design/$design" +dump="$design.verilator.fst" >"$work/$design.verilator.log"
  expectations "$work/$design.verilator.log" >"$design.verilator.expect"

  if ! cmp -s "$design.iverilog.expect" "$design.verilator.expect"; then
    echo "the two simulators' monitors disagree on $design" >&2
    exit 1
  fi
done

{
  iverilog -V 2>&1 | head -n 1
  verilator --version
} >"$work/versions"
cat "$work/versions"
