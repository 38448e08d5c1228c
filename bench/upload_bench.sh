#!/usr/bin/env bash
# Upload speed against the local OSS stand-in (a benchmark, not a test):
#   - a 100 MiB file in one PUT with uploader::Upload, and with `curl -T`
#     (signed the same way) to the same stand-in;
#   - a 300 MiB file as a multipart upload of 5 MiB parts, 3 in flight, and
#     the same file in one PUT.
# Prints the medians and their ratios. Targets: PUT at most 1.1 times curl;
# multipart faster than one PUT.
#
# Usage: bench/upload_bench.sh [RUNS]   (BUILD_DIR overrides the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-5}
BUILD_DIR=${BUILD_DIR:-build/bench}

if [ ! -f "$BUILD_DIR/build.ninja" ] || ! grep -q "BRISQUEL_BUILD_BENCH:BOOL=ON" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=OFF \
    -DBRISQUEL_BUILD_BENCH=ON >/dev/null
fi
ninja -C "$BUILD_DIR" upload_bench >/dev/null
DRIVER="$BUILD_DIR/bench/upload_bench"

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A throw-away key that only this stand-in knows.
KEY_ID="STS.bench$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
KEY_SECRET=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
TOKEN=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
BUCKET=brisquel-frames

mkfifo "$work/ready"
OSS_STANDIN_STATIC_KEY="$KEY_ID:$KEY_SECRET:$TOKEN" \
  python3 tools/devstack/oss_server.py --port 0 --data-dir "$work/data" --bucket "$BUCKET" >"$work/ready" &
server_pid=$!
read -r ready <"$work/ready"
PORT=${ready#READY port=}
ENDPOINT="http://127.0.0.1:$PORT"

head -c $((100 << 20)) /dev/urandom >"$work/f100.zip"
head -c $((300 << 20)) /dev/urandom >"$work/f300.zip"

export BENCH_OSS_ENDPOINT="$ENDPOINT" BENCH_OSS_BUCKET="$BUCKET" BENCH_OSS_KEY_ID="$KEY_ID" \
  BENCH_OSS_KEY_SECRET="$KEY_SECRET" BENCH_OSS_TOKEN="$TOKEN"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One signed PUT with curl; prints its wall time in seconds.
curl_put() {
  local file=$1 key=$2 date sig start end
  date=$(LC_ALL=C TZ=GMT date '+%a, %d %b %Y %H:%M:%S GMT')
  sig=$(printf 'PUT\n\napplication/zip\n%s\nx-oss-security-token:%s\n/%s/%s' "$date" "$TOKEN" "$BUCKET" "$key" |
    openssl dgst -sha1 -hmac "$KEY_SECRET" -binary | base64)
  start=$(date +%s%N)
  # The signed headers go through a file so that nothing secret shows in `ps`.
  printf 'Date: %s\nContent-Type: application/zip\nx-oss-security-token: %s\nAuthorization: OSS %s:%s\nExpect:\n' \
    "$date" "$TOKEN" "$KEY_ID" "$sig" >"$work/headers"
  code=$(curl -s -o /dev/null -w '%{http_code}' --noproxy '*' -H @"$work/headers" -T "$file" "$ENDPOINT/$BUCKET/$key")
  end=$(date +%s%N)
  [ "$code" = 200 ] || { echo "curl upload failed: HTTP $code" >&2; exit 1; }
  awk -v ns=$((end - start)) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
}

put100=$("$DRIVER" put "$work/f100.zip" bench/p100.zip "$RUNS" | median)
curl100=$(for _ in $(seq "$RUNS"); do curl_put "$work/f100.zip" bench/c100.zip; done | median)
multi300=$("$DRIVER" multipart "$work/f300.zip" bench/m300.zip "$RUNS" | median)
put300=$("$DRIVER" put "$work/f300.zip" bench/p300.zip "$RUNS" | median)

echo "runs: $RUNS (medians, seconds)"
echo "100 MiB  Upload, one PUT:         $put100"
echo "100 MiB  curl -T:                 $curl100"
echo "300 MiB  Upload, multipart 3x5MiB: $multi300"
echo "300 MiB  Upload, one PUT:         $put300"
awk -v a="$put100" -v b="$curl100" 'BEGIN { printf "ratio PUT / curl:          %.2f (target <= 1.10)\n", a / b }'
awk -v a="$multi300" -v b="$put300" 'BEGIN { printf "ratio multipart / one PUT: %.2f (target < 1.00)\n", a / b }'
