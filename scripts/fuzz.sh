#!/usr/bin/env bash
# Builds the fuzz targets (clang, into build-fuzz/), writes seed inputs for each with the
# project's own writers (make_fuzz_seeds), and runs every target for the given seconds (default
# 60) on a copy of its seeds, up to nproc/2 at once. Prints one line per target: runs, coverage,
# findings. Exits non-zero when a target found something or could not run.
#   scripts/fuzz.sh [seconds]
# FUZZ_BUILD_DIR, FUZZ_WORK_DIR (corpora, findings and logs; default build-fuzz/fuzz-run) and
# FUZZ_JOBS (compile jobs, and targets run at once) choose otherwise. A target stops at its first finding; the input that caused it is
# kept in the findings folder for re-running: <target binary> <finding>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds]" >&2
  exit 2
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${FUZZ_WORK_DIR:-$build/fuzz-run}
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}
(( jobs >= 1 )) || jobs=1

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF >/dev/null
fi
mapfile -t targets < <(cmake --build "$build" --target help | grep -o '^fuzz_[a-z0-9_]*' | sort -u)
if (( ${#targets[@]} == 0 )); then
  echo "fuzz.sh: no fuzz targets in $build (configured without -DLKV_FUZZ=ON?)" >&2
  exit 1
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}" make_fuzz_seeds >/dev/null

rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
export LSAN_OPTIONS="suppressions=$root/scripts/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$build/Tools/make_fuzz_seeds/make_fuzz_seeds" "$work/seeds" "$root" >"$work/logs/seeds.log"

run_one() {
  local target=$1 name=${1#fuzz_} binary
  binary=$(find "$build" -type f -name "$target" -perm -u+x -print -quit)
  mkdir -p "$work/corpus/$name" "$work/findings/$name"
  if [ -d "$work/seeds/$name" ]; then cp -r "$work/seeds/$name/." "$work/corpus/$name/"; fi
  "$binary" "$work/corpus/$name" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$name/" >"$work/logs/$name.log" 2>&1 || true
}
export -f run_one
export build work seconds
# A run that went wrong shows in its summary line below, not here.
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || true

# Every summary line is printed whatever a target left behind: a missing folder or log counts as
# nothing there (a target without seeds, one that never ran), never as an error of this script.
count_files() { if [ -d "$1" ]; then find "$1" -type f | wc -l; else echo 0; fi; }
last_match() { if [ -f "$2" ]; then { grep -o "$1" "$2" || true; } | tail -1; fi; }

status=0
printf '%-22s %6s %12s %6s %s\n' target seeds runs cov findings
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  log="$work/logs/$name.log"
  seeds=$(count_files "$work/seeds/$name")
  runs=$(last_match 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(last_match 'cov: [0-9]*' "$log" | cut -d' ' -f2)
  findings=$(count_files "$work/findings/$name")
  note=""
  if (( findings > 0 )); then
    note=" ($(find "$work/findings/$name" -type f -printf '%f ' | sed 's/ $//'))"
    status=1
  elif [ -z "$runs" ]; then
    note=" (did not finish: see $log)"
    status=1
  fi
  printf '%-22s %6s %12s %6s %s%s\n' "$target" "$seeds" "${runs:--}" "${cov:--}" "$findings" "$note"
done
echo "corpora, findings and logs: $work"
exit $status
