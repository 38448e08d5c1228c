#!/usr/bin/env bash
# Upload speed against the local OSS stand-in (a benchmark, not a test):
#   - a 100 MiB file in one PUT with uploader::Upload, and with `curl -T`
#     (signed the same way) to the same stand-in;
#   - a 300 MiB file as a multipart upload of 5 MiB parts, 3 in flight, and
#     the same file in one PUT.
# Every run is one whole process (the upload_bench driver, or curl itself;
# curl's signed headers are written before its run, untimed), the two sides
# of each comparison alternate, and the median ratio is printed with its
# spread. Targets: PUT at most 1.1 times curl; multipart faster than one PUT.
#
# Usage: bench/upload_bench.sh [RUNS]   (default 11 runs of each side;
#        BUILD_DIR overrides the build folder, build/bench-upload)
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-11}
BUILD_DIR=${BUILD_DIR:-build/bench-upload}

# Configured every time with these options, so the folder never keeps
# another script's.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISQUEL_BUILD_GUI=OFF \
  -DBRISQUEL_BUILD_TESTS=OFF -DBRISQUEL_BUILD_BENCH=ON >/dev/null
ninja -C "$BUILD_DIR" upload_bench >/dev/null
DRIVER="$BUILD_DIR/bench/upload_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/upload-bench-XXXXXX")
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

# Writes the signed headers of one PUT of object KEY to FILE, for curl's -H @FILE
# (so that nothing secret shows in `ps`). Run before each curl run, not timed.
cat >"$work/sign.sh" <<'SH'
set -eu
key=$1 out=$2
date=$(LC_ALL=C TZ=GMT date '+%a, %d %b %Y %H:%M:%S GMT')
sig=$(printf 'PUT\n\napplication/zip\n%s\nx-oss-security-token:%s\n/%s/%s' \
  "$date" "$BENCH_OSS_TOKEN" "$BENCH_OSS_BUCKET" "$key" |
  openssl dgst -sha1 -hmac "$BENCH_OSS_KEY_SECRET" -binary | base64)
printf 'Date: %s\nContent-Type: application/zip\nx-oss-security-token: %s\nAuthorization: OSS %s:%s\nExpect:\n' \
  "$date" "$BENCH_OSS_TOKEN" "$BENCH_OSS_KEY_ID" "$sig" >"$out"
SH

# Command lines for the timing helper, which splits them like a shell.
words() { python3 -c 'import shlex, sys; print(shlex.join(sys.argv[1:]))' "$@"; }

echo "100 MiB, one PUT: uploader::Upload against curl -T"
python3 bench/lib/interleave.py --runs "$RUNS" --target "<= 1.10" \
  --name-a "Upload PUT" --a "$(words "$DRIVER" put "$work/f100.zip" bench/p100.zip)" \
  --name-b "curl -T" \
  --b "$(words curl -sS --fail -o /dev/null --noproxy '*' -H @"$work/headers" \
    -T "$work/f100.zip" "$ENDPOINT/$BUCKET/bench/c100.zip")" \
  --before-b "$(words sh "$work/sign.sh" bench/c100.zip "$work/headers")"

echo
echo "300 MiB: uploader::Upload, multipart 3 x 5 MiB against one PUT"
python3 bench/lib/interleave.py --runs "$RUNS" --target "< 1.00" \
  --name-a "multipart" --a "$(words "$DRIVER" multipart "$work/f300.zip" bench/m300.zip)" \
  --name-b "one PUT" --b "$(words "$DRIVER" put "$work/f300.zip" bench/p300.zip)"
