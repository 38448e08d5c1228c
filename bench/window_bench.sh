#!/usr/bin/env bash
# What a user feels of the task list, fed through the event bridge as the
# program feeds the window, each case in a process of its own:
#   first paint of a whole new list of 256 and of 1,000 tasks (from the event
#     until the paint has finished);
#   the longest GUI-thread stall while four uploads report progress from their
#     own threads, at 256 and at 1,000 tasks, with the peak resident memory;
#   a drop of 256 files (256 growing lists): longest stall and last paint;
#   a pick of 1,000 videos added in one task::Manager::Add on the GUI thread
#     through the real manager (about 740 of them then fail with the queue full):
#     longest stall and last paint.
# Targets: stalls and first paints under 50 ms at 256 tasks, under 150 ms at
# 1,000; peak memory under 200 MB at 1,000 tasks. A case that runs past 60 s
# is stopped and counted as over. A benchmark, not a test.
#
# Usage: bench/window_bench.sh [--runs N] [--interval MS] [--reports N]
#   --runs      times to run every case (default 1); with more than one, each
#               figure is also given as min / median / max
#   --interval  ms between two progress reports of an upload (default 10)
#   --reports   reports per upload (default 200)
# BUILD_DIR overrides the build folder (build/bench-window).
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=1
INTERVAL=10
REPORTS=200
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --interval) INTERVAL=$2; shift 2 ;;
    --reports) REPORTS=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--interval MS] [--reports N]" >&2; exit 2 ;;
  esac
done
BUILD_DIR=${BUILD_DIR:-build/bench-window}
BENCH="$BUILD_DIR/tests/ui/window_bench"

if [ -z "${WINDOW_BENCH_BUILT:-}" ]; then
  # The benchmark sits with the window's tests. Configured every time with
  # these options, so the folder never keeps another script's.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=ON \
    -DBRISQUEL_BUILD_TESTS=ON -DBRISQUEL_BUILD_UI_TOOLS=ON -DBRISQUEL_BUILD_BENCH=OFF >/dev/null
  ninja -C "$BUILD_DIR" window_bench >/dev/null
  export WINDOW_BENCH_BUILT=1
  # A real X server when there is one to start, so that painting goes through
  # the same path as on a desktop (one server for every run); otherwise Qt
  # draws into memory.
  if command -v xvfb-run >/dev/null && [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' "$0" --runs "$RUNS" --interval "$INTERVAL" \
      --reports "$REPORTS"
  fi
fi
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

CASES=("first 256" "first 1000" "uploads 256 $INTERVAL $REPORTS"
  "uploads 1000 $INTERVAL $REPORTS" "drop 256" "add 1000")
FIGURES=$(mktemp)
trap 'rm -f "$FIGURES"' EXIT

echo "window: ${QT_QPA_PLATFORM:-xcb} on ${DISPLAY:-no display}; $(nproc) cores"
for ((run = 1; run <= RUNS; run++)); do
  echo "run $run of $RUNS (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  for c in "${CASES[@]}"; do
    # shellcheck disable=SC2086 # the case is its words
    out=$("$BENCH" $c 2>/dev/null) || true
    if [ -z "$out" ]; then
      echo "  $c: no result (the benchmark failed)"
      continue
    fi
    grep -v '^figure ' <<<"$out" | sed 's/^/  /'
    grep '^figure ' <<<"$out" | sed "s/^figure /$run /" >>"$FIGURES"
  done
done

# Lines of FIGURES: RUN NAME VALUE TARGET LABEL...; targets of 0 are none.
echo
if [ "$RUNS" -gt 1 ]; then
  echo "over $RUNS runs: min / median / max"
else
  echo "summary"
fi
awk '
  {
    name = $2
    if (!(name in seen)) { seen[name] = 1; order[++count] = name }
    label = $5; for (i = 6; i <= NF; i++) label = label " " $i
    labels[name] = label; targets[name] = $4
    values[name, ++n[name]] = $3
  }
  END {
    for (k = 1; k <= count; k++) {
      name = order[k]; m = n[name]
      for (i = 1; i <= m; i++) v[i] = values[name, i] + 0
      for (i = 2; i <= m; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      median = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
      unit = (name ~ /memory/) ? "MB" : "ms"
      over = 0; for (i = 1; i <= m; i++) if (targets[name] > 0 && v[i] >= targets[name]) over++
      line = (m > 1) ? sprintf("%s: %.1f / %.1f / %.1f %s", labels[name], v[1], median, v[m], unit) \
                     : sprintf("%s: %.1f %s", labels[name], v[1], unit)
      if (targets[name] > 0) line = line sprintf(" (target %g; %d of %d over)", targets[name], over, m)
      print "  " line
    }
  }' "$FIGURES"
