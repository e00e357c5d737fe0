#!/usr/bin/env bash
# HashFile against `openssl dgst -sha256` and `sha256sum` on the same 1 GiB file, in one run.
# Each tool runs three times after a warm-up read; the best time counts (the file is in the
# page cache, so this measures hashing, not the disk).
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib="${1:-1024}"

cmake --preset native >/dev/null
cmake --build --preset native --target hash_file_bench >/dev/null
bench=build/native/bench/hash_file_bench

file="$(mktemp -p "${TMPDIR:-/tmp}" runegate-hash-XXXX.bin)"
trap 'rm -f "$file"' EXIT
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$file"
cat "$file" >/dev/null

best() {  # prints the best wall time in seconds of three runs of the command
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
  done
  echo "$best"
}

a=$("$bench" "$file" | cut -d' ' -f1)
b=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)
c=$(sha256sum "$file" | cut -d' ' -f1)
[ "$a" = "$b" ] && [ "$a" = "$c" ] || { echo "digests differ: $a $b $c"; exit 1; }

t_ours=$(best "$bench" "$file")
t_openssl=$(best openssl dgst -sha256 "$file")
t_sha256sum=$(best sha256sum "$file")
awk -v s="$size_mib" -v o="$t_ours" -v p="$t_openssl" -v q="$t_sha256sum" 'BEGIN {
  printf "file: %d MiB\n", s
  printf "HashFile            %.3f s  %.0f MiB/s\n", o, s / o
  printf "openssl dgst        %.3f s  %.0f MiB/s\n", p, s / p
  printf "sha256sum           %.3f s  %.0f MiB/s\n", q, s / q
  printf "HashFile / openssl   = %.3f\n", o / p
  printf "HashFile / sha256sum = %.3f\n", o / q
}'
