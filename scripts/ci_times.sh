#!/usr/bin/env bash
# Runs .ci/run and prints what it cost: each stage's time, then per build the 20 slowest
# translation units (from ninja's log) and the 20 slowest tests (from ctest's cost data).
# CPUS pins the run to those cores (CPUS=0,1 gives CI's smallest machine); SUMMARY_ONLY=1 prints
# the figures of the last run without running again.
set -euo pipefail
cd "$(dirname "$0")/.."
log=ci-times.log
if [ -z "${SUMMARY_ONLY:-}" ]; then
  start=$SECONDS
  pin=()
  [ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
  status=0
  "${pin[@]}" bash .ci/run >"$log" 2>&1 || status=$?
  echo "ci: exit $status after $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
fi
# The lists below end early on purpose (head): a sort cut off that way is no failure.
set +o pipefail
grep '^stage ' "$log" || true
grep -E '^[0-9]+% tests passed|^Total Test time' "$log" || true
for dir in build build-asan; do
  [ -f "$dir/.ninja_log" ] || continue
  echo "== $dir: slowest translation units (s)"
  awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { printf "%7.1f  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" |
    sort -rn | head -20
  echo "== $dir: compile and link time by kind (s, summed over jobs)"
  awk -F'\t' 'NR > 1 { t = ($2 - $1) / 1000; k = ($4 ~ /\.o$/) ? "compile" : "link/other"; s[k] += t }
              END { for (k in s) printf "%9.1f  %s\n", s[k], k }' "$dir/.ninja_log"
  cost="$dir/Testing/Temporary/CTestCostData.txt"
  [ -f "$cost" ] || continue
  echo "== $dir: slowest tests (s)"
  awk '/^---/ { exit } NF == 3 { printf "%7.1f  %s\n", $3, $1 }' "$cost" | sort -rn | head -20
done
