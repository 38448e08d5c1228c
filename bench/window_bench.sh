#!/usr/bin/env bash
# How the window copes with a busy list: 256 tasks, four uploads each
# reporting progress from its own thread, every report handing the whole list
# to MainUI::SetTasks. Prints the longest time the GUI thread was busy in one
# go (target: under 50 ms) and the peak resident memory of the process with
# the embedded font loaded (target: under 200 MB). A benchmark, not a test.
#
# Usage: bench/window_bench.sh [REPORT_INTERVAL_MS [REPORTS_PER_UPLOAD]]
#        (default a report every 10 ms, 200 per upload; BUILD_DIR overrides
#        the build folder, build/bench-window)
set -euo pipefail
cd "$(dirname "$0")/.."

INTERVAL=${1:-10}
REPORTS=${2:-200}
BUILD_DIR=${BUILD_DIR:-build/bench-window}

# The benchmark sits with the window's tests. Configured every time with these
# options, so the folder never keeps another script's.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=ON \
  -DBRISQUEL_BUILD_TESTS=ON -DBRISQUEL_BUILD_UI_TOOLS=ON -DBRISQUEL_BUILD_BENCH=OFF >/dev/null
ninja -C "$BUILD_DIR" window_bench >/dev/null
BENCH="$BUILD_DIR/tests/ui/window_bench"

# A real X server when there is one to start, so that painting goes through
# the same path as on a desktop; otherwise Qt draws into memory.
if command -v xvfb-run >/dev/null && [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x800x24' "$BENCH" "$INTERVAL" "$REPORTS"
fi
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
exec "$BENCH" "$INTERVAL" "$REPORTS"
