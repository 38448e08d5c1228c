#!/usr/bin/env bash
# Times zipper::Pack against `zip -0 -q` on the same folder of 24 frames of
# about 300 KB each, and prints the ratio. A benchmark, not a test: packing
# should be bounded by the disk, so the ratio is expected to stay near 1.
#
# Usage: bench/zip_bench.sh [RUNS]   (BUILD_DIR overrides the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-7}
BUILD_DIR=${BUILD_DIR:-build/bench}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=OFF >/dev/null
fi
ninja -C "$BUILD_DIR" zipper_bench >/dev/null
DRIVER="$BUILD_DIR/tests/zipper/zipper_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"
for i in $(seq 0 23); do
  # JPEG frames barely compress; random bytes stand in for them.
  head -c $((300 * 1024 + i * 97)) /dev/urandom >"$work/frames/$(printf 'frame_%02d.jpg' "$i")"
done

now_ns() { date +%s%N; }

best_zip=""
for _ in $(seq "$RUNS"); do
  rm -f "$work/ref.zip"
  start=$(now_ns)
  (cd "$work/frames" && zip -0 -q ../ref.zip ./*)
  took=$(($(now_ns) - start))
  if [ -z "$best_zip" ] || [ "$took" -lt "$best_zip" ]; then best_zip=$took; fi
done

pack_s=$("$DRIVER" "$work/frames" "$work/pack.zip" "$RUNS")
zip_s=$(awk -v ns="$best_zip" 'BEGIN { printf "%.6f", ns / 1e9 }')

echo "files:        24 x ~300 KB ($(du -sk "$work/frames" | cut -f1) KB)"
echo "zipper::Pack: ${pack_s} s (best of $RUNS)"
echo "zip -0 -q:    ${zip_s} s (best of $RUNS)"
awk -v p="$pack_s" -v z="$zip_s" 'BEGIN { printf "ratio Pack / zip: %.2f\n", p / z }'
