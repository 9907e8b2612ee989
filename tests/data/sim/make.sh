#!/bin/sh
# Regenerates every trace in this folder from probe.sv and probe.vhd (see README.md).
# Needs iverilog/vvp, verilator, ghdl and GTKWave's vcd2fst on PATH. CI does not run this:
# the produced files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The printed CHECK lines of one run; a second run of the same design must print the same.
checks() { grep '^CHECK ' "$1"; }
same_checks() {
  if ! cmp -s "$1" "$2"; then
    echo "the VCD and FST runs printed different values: $1 $2" >&2
    exit 1
  fi
}

# Icarus Verilog: one compiled design, run once per format.
iverilog -g2012 -o "$work/probe.vvp" probe.sv
vvp -n "$work/probe.vvp" +dump=probe.iverilog.vcd >"$work/iv-vcd.log"
vvp -n "$work/probe.vvp" -fst +dump=probe.iverilog.fst >"$work/iv-fst.log"
checks "$work/iv-vcd.log" >probe.iverilog.checks
checks "$work/iv-fst.log" >"$work/iv-fst.checks"
same_checks probe.iverilog.checks "$work/iv-fst.checks"

# Verilator: the trace format is chosen at build time, so one build per format.
for fmt in vcd fst; do
  flag=--trace
  [ "$fmt" = fst ] && flag=--trace-fst
  verilator --binary --timing "$flag" -Wno-fatal --Mdir "$work/vl-$fmt" -o probe probe.sv \
    >"$work/vl-$fmt.build.log" 2>&1
  "$work/vl-$fmt/probe" +dump="probe.verilator.$fmt" >"$work/vl-$fmt.log"
  checks "$work/vl-$fmt.log" >"$work/vl-$fmt.checks"
done
cp "$work/vl-vcd.checks" probe.verilator.checks
same_checks probe.verilator.checks "$work/vl-fst.checks"

# GHDL (the mcode build elaborates at each run): one analysed design, run once per format.
ghdl -a --std=08 --workdir="$work" probe.vhd
ghdl -r --std=08 --workdir="$work" tb --vcd=probe.ghdl.vcd >"$work/gh-vcd.log"
ghdl -r --std=08 --workdir="$work" tb --fst=probe.ghdl.fst >"$work/gh-fst.log"
checks "$work/gh-vcd.log" >probe.ghdl.checks
checks "$work/gh-fst.log" >"$work/gh-fst.checks"
same_checks probe.ghdl.checks "$work/gh-fst.checks"

# GTKWave's conversion of each VCD (default lz4 compression).
for sim in iverilog verilator ghdl; do
  vcd2fst "probe.$sim.vcd" "probe.$sim.vcd2fst.fst" >/dev/null
done

# The versions used, for the README.
{
  iverilog -V 2>&1 | head -n 1
  verilator --version
  ghdl --version | head -n 1
  vcd2fst --version 2>&1 | head -n 1
} >"$work/versions"
cat "$work/versions"
