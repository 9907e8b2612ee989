#!/usr/bin/env bash
# fuzz/smoke.sh BUILD_DIR SECONDS TARGET...: runs each libFuzzer target for SECONDS from its
# seeds: the saved regression inputs and, for VCD, FST and WLF, the real traces the tests use.
# A target is BUILD_DIR/<target>_fuzz, or fuzz/<target>_fuzz.py run by $FUZZ_PYTHON (atheris).
# New inputs collect in fuzz/corpus-<target>/ (not committed). A crash, leak, out-of-memory or
# timeout fails the run; its input is copied into the target's regression folder, and
# committing it there makes the tests replay it from then on. Targets run side by side, one
# per core.
set -uo pipefail
shopt -s nullglob
build=$1 seconds=$2
shift 2

# Fuzzes one target; its report goes to $build/<target>.report, its status is the exit code.
fuzz_one() {
  local target=$1
  regressions=tests/data/fuzz-regressions/$target
  corpus=fuzz/corpus-$target
  artifacts=$build/artifacts/$target
  log=$build/$target.log
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"

  seeds=("$regressions"/*)
  options=()
  case $target in
    fst | fst_faithful)
      seeds+=(tests/data/corpus/*.fst tests/cpp/fixtures/fst/*.fst tests/data/sim/*.fst)
      seeds+=(examples/*.fst)
      ;;
    # Line parsers learn little from long inputs and run much slower on them.
    vcd | vcd_chunked)
      seeds+=(tests/data/corpus/*.vcd tests/data/sim/*.vcd examples/*.vcd)
      options+=(-dict=fuzz/vcd.dict -max_len=4096)
      ;;
    expression | property) options+=(-dict=fuzz/$target.dict) ;;
    # A WLF file is whole 8192-byte pages: room for a few.
    wlf)
      seeds+=(examples/handshake.wlf)
      options+=(-max_len=40960)
      ;;
  esac
  staged=$build/seeds/$target
  rm -rf "$staged" && mkdir -p "$staged"
  [ ${#seeds[@]} -eq 0 ] || cp "${seeds[@]}" "$staged/"

  echo "fuzz $target: ${seconds}s from $(ls "$staged" | wc -l) seeds"
  local fuzzer=("$build/${target}_fuzz")
  [ -f "fuzz/${target}_fuzz.py" ] && fuzzer=("$FUZZ_PYTHON" "fuzz/${target}_fuzz.py")
  "${fuzzer[@]}" "$corpus" "$staged" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "${options[@]}" >"$log" 2>&1
  local status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+\s+DONE)' "$log" | sed 's/^/  /'
  if [ $status -ne 0 ]; then
    tail -n 40 "$log"
    # libFuzzer names a finding <kind>-<sha1>; committed, it is <kind>_<sha1> (crash-* is ignored).
    for found in "$artifacts"/*; do
      [ -f "$found" ] || continue
      name=$(basename "$found")
      case $name in crash-* | leak-* | oom-* | timeout-*) ;; *) continue ;; esac
      mkdir -p "$regressions" && cp "$found" "$regressions/${name/-/_}"
      echo "fuzz $target: input saved as $regressions/${name/-/_}: fix the fault, commit it there"
    done
  fi
  return $status
}

jobs=$(nproc)
failed=()
targets=("$@")
for ((k = 0; k < ${#targets[@]}; k += jobs)); do
  batch=("${targets[@]:k:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    fuzz_one "$target" >"$build/$target.report" 2>&1 &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    wait "${pids[$i]}" || failed+=("${batch[$i]}")
    cat "$build/${batch[$i]}.report"
  done
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz smoke: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz smoke: no findings in $*"
