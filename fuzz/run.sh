#!/usr/bin/env bash
# Runs the libFuzzer harnesses one after the other, each for FUZZ_SECONDS (default 180), at the
# lowest priority. New corpus entries and findings go below BUILD/fuzz-work/<harness>/; the
# committed seeds in fuzz/corpus/ are only read. Exits nonzero when any harness found something.
# Usage: fuzz/run.sh BUILD [HARNESS...]
set -uo pipefail

build="$1"
shift
seconds="${FUZZ_SECONDS:-180}"
here="$(cd "$(dirname "$0")" && pwd)"
harnesses=("$@")
if [[ ${#harnesses[@]} -eq 0 ]]; then
  harnesses=(raw pbf basic pj_hex intel_hex bitmap text_dump symbols expression whole_run assembler
    tape_wav loader)
fi

options_for() {
  case "$1" in
  expression) echo "-max_len=512 -dict=$here/dict/symbols.dict" ;;
  symbols) echo "-max_len=200000 -dict=$here/dict/symbols.dict" ;;
  whole_run) echo "-max_len=300000 -len_control=0 -dict=$here/dict/symbols.dict" ;;
  # Long sources from the start (-len_control=0): operands and lines near and past every limit.
  assembler) echo "-max_len=400000 -len_control=0 -dict=$here/dict/assembler.dict" ;;
  pbf | basic | pj_hex | intel_hex | text_dump) echo "-max_len=70000 -dict=$here/dict/text_formats.dict" ;;
  tape_wav) echo "-max_len=100000" ;;
  loader) echo "-max_len=20000 -dict=$here/dict/loader.dict" ;;
  *) echo "-max_len=70000" ;;
  esac
}

failed=()
for harness in "${harnesses[@]}"; do
  work="$build/fuzz-work/$harness"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== fuzz_$harness, ${seconds}s"
  # shellcheck disable=SC2046
  started=$(date +%s)
  if nice -n 19 "$build/fuzz/fuzz_$harness" "$work/corpus" "$here/corpus/$harness" \
    $(options_for "$harness") -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/log" 2>&1; then
    verdict=clean
  else
    verdict=FINDING
    failed+=("$harness")
    tail -n 60 "$work/log"
    echo "!! fuzz_$harness found a problem; see $work/artifacts/ and $work/log"
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  line="$(date -u +%FT%TZ) fuzz_$harness $(($(date +%s) - started))s executions=${executions:-?} $verdict"
  echo "$line"
  echo "$line" >>"$build/fuzz-work/summary.txt"
done

if [[ ${#failed[@]} -ne 0 ]]; then
  echo "Findings in: ${failed[*]}"
  exit 1
fi
