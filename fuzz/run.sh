#!/usr/bin/env bash
# Runs the fuzz targets.
#   run.sh short EXE NAME RUNS       one target over its seeds and kept regressions, then RUNS
#                                    mutations; what it finds goes to a scratch folder (a test)
#   run.sh long BUILD SECONDS [PAR]  every target in BUILD for SECONDS each, PAR at a time (at
#                                    most 6), corpus kept in BUILD/corpus, crashes in
#                                    BUILD/artifacts, figures in BUILD/summary.txt
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

corpora() {
  local name="$1" d
  for d in "$here/seeds/$name" "$here/regressions/$name"; do
    [ -d "$d" ] && echo "$d"
  done
  return 0
}

case "${1:-}" in
short)
  exe="$2"; name="$3"; runs="$4"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  # The first folder takes what the run finds, so the committed ones stay as they are.
  "$exe" -runs="$runs" -seed=1 -timeout=10 -artifact_prefix="$scratch/" "$scratch" $(corpora "$name")
  ;;
long)
  build="$2"; seconds="$3"; par="${4:-5}"
  [ "$par" -gt 6 ] && par=6
  mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
  pids=()
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name="$(basename "$exe")"; name="${name#fuzz_}"
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
    while [ "$(jobs -rp | wc -l)" -ge "$par" ]; do sleep 1; done
    echo "fuzz: $name for ${seconds}s"
    "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name/" "$build/corpus/$name" $(corpora "$name") \
      >"$build/logs/$name.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  {
    printf '%-14s %12s %8s %8s %8s %8s\n' target runs cov ft corpus crashes
    for log in "$build"/logs/*.log; do
      name="$(basename "$log" .log)"
      runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
      last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
      cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
      ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
      corp="$(ls "$build/corpus/$name" | wc -l)"
      crashes="$(ls "$build/artifacts/$name" | wc -l)"
      printf '%-14s %12s %8s %8s %8s %8s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$corp" "$crashes"
    done
  } | tee "$build/summary.txt"
  exit $status
  ;;
*)
  echo "usage: run.sh short EXE NAME RUNS | run.sh long BUILD SECONDS [PARALLEL]" >&2; exit 2 ;;
esac
