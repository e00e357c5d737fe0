#!/usr/bin/env bash
# Launchers already in players' hands against what this build writes: runegate-sync of an
# earlier build syncs folders signed by this build's mkupdate (one key; a key rotation, into a
# fresh game folder pinned to the new key or trusting on first use; a manifest that lists
# files that left the game, which it skips and this build then removes; a folder that names a
# next version, signed or not), and reads the
# Runegate.trust that this build's runegate-sync left after following a rotation (a build
# that reads the file's second form must take the folder and keep the retired key's line).
#
# usage: tests/e2e/signed_compat.sh EARLIER_RUNEGATE_SYNC...
#   e.g. git worktree add /tmp/old-6ddc7c9 6ddc7c9, build its native preset's runegate-sync,
#   then tests/e2e/signed_compat.sh /tmp/old-6ddc7c9/build/native/tools/runegate-sync/runegate-sync
# Prints "compat <road> (<binary>): PASS" or "FAIL: <why>" per road and binary, then
# "N passed, M failed"; exits non-zero when a road failed. Keeps its work in
# build/e2e-compat/. Needs the native build (mkupdate, runegate-sync) and nginx.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/wait.sh"
source "$root/scripts/lib/ports.sh"
source "$root/scripts/lib/nginx.sh"

mkupdate="$root/build/native/tools/mkupdate/mkupdate"
new_sync="$root/build/native/tools/runegate-sync/runegate-sync"
work="$root/build/e2e-compat"
[ $# -gt 0 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
for f in "$mkupdate" "$new_sync" "$@"; do
  [ -x "$f" ] || { echo "compat: missing $f" >&2; exit 2; }
done

fail() {
  echo "$*"
  exit 1
}

# A game, two keys, and an update folder per road, made once for every binary.
rm -rf "$work"
mkdir -p "$work/source/system" "$work/source/data" "$work/keys"
printf 'the game' >"$work/source/system/game.exe"
printf 'data' >"$work/source/data/a.dat"
head -c 300000 /dev/urandom >"$work/source/data/big.bin"
printf '[{"title":"signed news"}]' >"$work/news.json"
key_a=$("$mkupdate" keygen "$work/keys/a.key" 2>/dev/null | head -1) || exit 2
key_b=$("$mkupdate" keygen "$work/keys/b.key" 2>/dev/null | head -1) || exit 2
www=$(mktemp -d /tmp/runegate-compat-www.XXXXXX)
trap 'rm -rf "$www"' EXIT
publish() {  # publish FOLDER MKUPDATE_OPTIONS...
  local folder="$1"
  shift
  "$mkupdate" "$@" --news "$work/news.json" --exe system/game.exe "$work/source" "$www/$folder" >/dev/null ||
    { echo "compat: mkupdate $* failed" >&2; exit 2; }
}
publish signed --sign "$work/keys/a.key"
publish rotated --sign "$work/keys/a.key"
publish rotated --sign "$work/keys/b.key" --rotate-from "$work/keys/a.key"
# Folders that name a next version (any address: earlier builds skip the member).
publish next_signed --sign "$work/keys/a.key" --next "http://127.0.0.1:9/coming/"
publish next_unsigned --next "http://127.0.0.1:9/coming/"
chmod -R a+rX "$www"

# sync BINARY GAME URL [OPTIONS...]: runs it, its output in GAME.out; exits the road unless
# it ends with the line of a completed update (or of a folder up to date) and the game
# folder then holds the game as it is in $src.
sync() {
  local bin="$1" game="$2" url="$3"
  shift 3
  mkdir -p "$game"
  "$bin" "$@" "$game" "$url" >"$game.out" 2>&1 || fail "$(basename "$game"): exit $? ($(tail -1 "$game.out"))"
  tail -1 "$game.out" | grep -qE '^(Update complete - |Your game is up to date\.)' ||
    fail "$(basename "$game"): $(tail -1 "$game.out")"
  diff -r "$src" "$game" -x 'Runegate.*' >/dev/null || fail "$(basename "$game"): its files differ from the game's"
}

road_signed() {
  sync "$old" "$road_dir/pinned" "$base/signed/" --public-key "$key_a"
  sync "$old" "$road_dir/first_use" "$base/signed/"
}

road_rotated() {
  sync "$old" "$road_dir/pinned_new" "$base/rotated/" --public-key "$key_b"
  sync "$old" "$road_dir/first_use" "$base/rotated/"
}

road_next() {
  sync "$old" "$road_dir/pinned" "$base/next_signed/" --public-key "$key_a"
  sync "$old" "$road_dir/first_use" "$base/next_signed/"
  sync "$old" "$road_dir/unsigned" "$base/next_unsigned/"
}

# This build follows the rotation, pinned to the old key; then the earlier one takes a later
# build on that game folder (so it writes Runegate.trust again), and this one runs after it.
road_trust_file() {
  local game="$road_dir/game" folder="trust_file_$n" src="$road_dir/source"
  cp -r "$work/source" "$src"
  build() {
    "$mkupdate" "$@" "$src" "$www/$folder" >/dev/null || fail "mkupdate $* failed"
    chmod -R a+rX "$www/$folder"
  }
  build --sign "$work/keys/a.key"
  sync "$new_sync" "$game" "$base/$folder/" --public-key "$key_a"
  printf 'rotated' >"$src/data/a.dat"
  build --sign "$work/keys/b.key" --rotate-from "$work/keys/a.key"
  sync "$new_sync" "$game" "$base/$folder/" --public-key "$key_a"
  grep -q " retired:$key_a " "$game/Runegate.trust" || fail "this build kept no retired key"
  local form; form=$(head -1 "$game/Runegate.trust")
  printf 'later' >"$src/data/a.dat"
  build --sign "$work/keys/b.key"
  sync "$old" "$game" "$base/$folder/" --public-key "$key_b"
  if [ "$(head -1 "$game/Runegate.trust")" = "$form" ]; then
    grep -q " retired:$key_a " "$game/Runegate.trust" || fail "the earlier build dropped the retired key"
  else
    echo "the earlier build wrote $(head -1 "$game/Runegate.trust"): it reads no file of this form"
  fi
  printf 'last' >"$src/data/a.dat"
  build --sign "$work/keys/b.key"
  sync "$new_sync" "$game" "$base/$folder/" --public-key "$key_a"
}

# A file leaves the game: the earlier build takes the folder that lists it as removed (and
# keeps the file, knowing no list), and this build, after it in the same game folder, removes it.
road_removed() {
  local game="$road_dir/game" folder="removed_$n" src="$road_dir/source"
  cp -r "$work/source" "$src"
  printf 'read me' >"$src/readme.txt"
  build() {
    "$mkupdate" "$@" "$src" "$www/$folder" >/dev/null || fail "mkupdate $* failed"
    chmod -R a+rX "$www/$folder"
  }
  build --sign "$work/keys/a.key"
  sync "$old" "$game" "$base/$folder/" --public-key "$key_a"
  rm "$src/readme.txt"
  build --sign "$work/keys/a.key" --prune
  grep -q '"removed":\[' "$www/$folder/manifest.json" || fail "the manifest lists nothing as removed"
  "$old" --public-key "$key_a" "$game" "$base/$folder/" >"$game.out" 2>&1 || fail "earlier build: exit $? ($(tail -1 "$game.out"))"
  tail -1 "$game.out" | grep -qE '^(Update complete - |Your game is up to date\.)' || fail "earlier build: $(tail -1 "$game.out")"
  diff -r "$src" "$game" -x 'Runegate.*' -x readme.txt >/dev/null || fail "earlier build: its files differ from the game's"
  sync "$new_sync" "$game" "$base/$folder/" --public-key "$key_a"
  [ ! -e "$game/readme.txt" ] || fail "this build kept the file that left the game"
}

port=$(free_ports 1)
base="http://127.0.0.1:$port"
mkdir -p "$work/server"
start_nginx "$work/server" "$www" "$port" || exit 2
trap 'stop_nginx; rm -rf "$www"' EXIT

src="$work/source"
passed=0
failed=0
n=0
for old in "$@"; do
  n=$((n + 1))
  for road in signed rotated trust_file removed next; do
    road_dir="$work/$n/$road"
    mkdir -p "$road_dir"
    (road_"$road") >"$road_dir/road.log" 2>&1
    if [ $? -eq 0 ]; then
      echo "compat $road ($old): PASS"
      passed=$((passed + 1))
    else
      echo "compat $road ($old): FAIL: $(tail -1 "$road_dir/road.log")"
      failed=$((failed + 1))
    fi
  done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
