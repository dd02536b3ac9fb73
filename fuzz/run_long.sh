#!/usr/bin/env bash
# Runs every fuzz target (or the named ones) for a longer time, by hand:
#   fuzz/run_long.sh [-t SECONDS] [-j PARALLEL] [target...]
# Corpora grow in build/fuzz/fuzz/corpus/<target>, crashes land in build/fuzz/fuzz/artifacts,
# and each target's log (with its executions) in build/fuzz/long/<target>.log.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds=600
parallel=4
while getopts "t:j:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) parallel="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 6
bin="$root/build/fuzz/fuzz"
"$bin/qelmar_fuzz_seeds" "$bin/seeds"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*_fuzz.cpp; do
    t="$(basename "$f" _fuzz.cpp)"
    targets+=("$t")
  done
fi
logs="$root/build/fuzz/long"
mkdir -p "$logs" "$bin/artifacts"

run_one() {
  local t="$1"
  mkdir -p "$bin/corpus/$t" "$bin/seeds/$t"
  if "$bin/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$bin/artifacts/$t-" "$bin/corpus/$t" "$bin/seeds/$t" >"$logs/$t.log" 2>&1; then
    result=ok
  else
    result=FINDING
  fi
  runs="$(grep -E '^stat::number_of_executed_units' "$logs/$t.log" | awk '{print $2}' || true)"
  echo "$t: $result, ${runs:-?} executions in ${seconds}s (log $logs/$t.log)"
}
export -f run_one
export bin seconds logs
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
