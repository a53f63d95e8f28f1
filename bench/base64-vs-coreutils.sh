#!/usr/bin/env bash
# Base64 of the same 64 MiB of random bytes by the attachment encoder, which reads the file a
# block at a time (bench_base64_file), and by coreutils `base64 -w 76`, in one run, both whole
# processes writing to /dev/null; prints the times and their ratio.
# Usage: bench/base64-vs-coreutils.sh [BUILD_DIR]   (default: build; needs bench_base64_file)
set -euo pipefail

build=${1:-${BUILD_DIR:-build}}
program="$build/bench/bench_base64_file"
if [ ! -x "$program" ]; then
  echo "base64-vs-coreutils: $program is missing; build it first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((64 << 20)) /dev/urandom >"$work/data"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# Best of three whole runs of coreutils, reading the file and writing to /dev/null.
# The first run also warms the page cache.
base64 -w 76 "$work/data" >"$work/coreutils.b64"
coreutils=""
for _ in 1 2 3; do
  start=$(now)
  base64 -w 76 "$work/data" >/dev/null
  coreutils=$(min "$coreutils" "$(elapsed "$start" "$(now)")")
done

"$program" "$work/data" >"$work/ours.b64"
ours=""
for _ in 1 2 3; do
  start=$(now)
  "$program" "$work/data" >/dev/null
  ours=$(min "$ours" "$(elapsed "$start" "$(now)")")
done

# Same text apart from the line ends (CR LF here, LF there).
if ! tr -d '\r' <"$work/ours.b64" | cmp -s - "$work/coreutils.b64"; then
  echo "base64-vs-coreutils: the two encodings differ" >&2
  exit 1
fi

mibps() { awk -v s="$1" 'BEGIN { printf "%.0f", 64 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '%-52s %8s s %6s MiB/s\n' "$1" "$2" "$(mibps "$2")"; }
echo "64 MiB of random bytes to 76-character base64 lines"
row "coreutils base64 -w 76 (whole process, best of 3)" "$coreutils"
row "bench_base64_file (whole process, best of 3)" "$ours"
echo "ratio coreutils / tarvelle's file encoder: $(ratio "$coreutils" "$ours")"
