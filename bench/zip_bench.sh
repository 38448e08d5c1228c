#!/usr/bin/env bash
# Times zipper::Pack against `zip -0 -q -j` on the same folder of 24 frames
# of about 300 KB each: one process per run on each side (the zipper_bench
# driver, and zip itself), the two sides alternating, then the median ratio
# with its spread. A benchmark, not a test: packing should be bounded by the
# disk, so the ratio is expected to stay near 1.
#
# Usage: bench/zip_bench.sh [RUNS]   (default 21 runs of each side;
#        BUILD_DIR overrides the build folder, build/bench-zip)
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-21}
BUILD_DIR=${BUILD_DIR:-build/bench-zip}

# The driver sits with the zipper's tests. Configured every time with these
# options, so the folder never keeps another script's.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=OFF \
  -DBRISQUEL_BUILD_TESTS=ON -DBRISQUEL_BUILD_BENCH=OFF >/dev/null
ninja -C "$BUILD_DIR" zipper_bench >/dev/null
DRIVER="$BUILD_DIR/tests/zipper/zipper_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/zip-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"
for i in $(seq 0 23); do
  # JPEG frames barely compress; random bytes stand in for them.
  head -c $((300 * 1024 + i * 97)) /dev/urandom >"$work/frames/$(printf 'frame_%02d.jpg' "$i")"
done

# Command lines for the timing helper, which splits them like a shell.
words() { python3 -c 'import shlex, sys; print(shlex.join(sys.argv[1:]))' "$@"; }

echo "files: 24 x ~300 KB ($(du -sk "$work/frames" | cut -f1) KB)"
# zip adds to an archive that exists, so both outputs go before every run;
# -j stores bare names, as Pack does.
python3 bench/lib/interleave.py --runs "$RUNS" \
  --name-a "zipper::Pack" --a "$(words "$DRIVER" "$work/frames" "$work/pack.zip")" \
  --before-a "rm -f '$work/pack.zip'" \
  --name-b "zip -0" --b "$(words zip -0 -q -j "$work/ref.zip" "$work"/frames/*)" \
  --before-b "rm -f '$work/ref.zip'"
