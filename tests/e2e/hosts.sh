#!/usr/bin/env bash
# runegate-sync (the Linux build) against update folders served by the web servers that
# operators host them on: nginx, Apache httpd, lighttpd, and Apache labelling the stored .gz
# files "Content-Encoding: x-gzip" as shared hosts do, and nginx ignoring Range requests (the
# whole file, 200, whatever was asked). Each road syncs an empty folder from
# an update folder made by mkupdate and is judged by the files, the tool's last line and the
# server's request log (every game file asked for once: by its copy's address, or a small
# one in its bundle, each bundle asked for once with a single range). The mirror
# road does so through a mirror, the update address being down, and reads the run's log. The
# road without ranges also patches a big file of the installed folder. Two roads put Varnish
# in front of nginx and patch through it: one keyed without the query string (every copy kept
# for a day), one keeping everything for a day but the manifest and its signature; the first
# again with a folder built without the old layout.
#
# usage: tests/e2e/hosts.sh [road...]        every road when none is named
# Prints "e2e <road>: PASS" or "FAIL: <why>" per road, then "N passed, M failed"; exits
# non-zero when a road failed. Keeps its work in build/e2e-hosts/.
# Needs the native build (mkupdate, runegate-sync) and nginx, apache2, lighttpd and varnish.
# MKUPDATE_BIN and RUNEGATE_SYNC_BIN name other builds of the two to run the roads with.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/wait.sh"
source "$root/scripts/lib/ports.sh"
source "$root/scripts/lib/nginx.sh"
source "$root/scripts/lib/apache.sh"
source "$root/scripts/lib/lighttpd.sh"
source "$root/scripts/lib/varnish.sh"

mkupdate="${MKUPDATE_BIN:-$root/build/native/tools/mkupdate/mkupdate}"
sync_tool="${RUNEGATE_SYNC_BIN:-$root/build/native/tools/runegate-sync/runegate-sync}"
work="$root/build/e2e-hosts"

all_roads=(nginx apache lighttpd labelled_gz no_ranges mirror varnish_unkeyed varnish_day varnish_dropped)
roads=("$@")
[ ${#roads[@]} -gt 0 ] || roads=("${all_roads[@]}")

for f in "$mkupdate" "$sync_tool"; do
  [ -f "$f" ] || { echo "e2e: missing $f (build the native preset first)" >&2; exit 2; }
done

rm -rf "$work"
mkdir -p "$work"
# httpd never runs its workers as root: the folder the servers serve lies where any user may
# read it, whatever the permissions of the checkout (a fresh clone in a private temporary
# folder, say).
www=$(mktemp -d /tmp/runegate-hosts-www.XXXXXX)
trap 'rm -rf "$www" "$www".*' EXIT
python3 "$root/scripts/lib/make_game.py" "$work/source" test "$sync_tool"
"$mkupdate" "$work/source" "$www" >/dev/null || { echo "e2e: mkupdate failed" >&2; exit 2; }
chmod -R a+rX "$www"
files=$(find "$work/source" -type f | wc -l)
# The files fetched on their own, and the bundles that hold the others.
read -r unbundled bundles < <(python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
print(sum("b" not in f for f in m["files"]), len(m.get("bundles", [])))' "$www/manifest.json")
[ "$bundles" -gt 0 ] || { echo "e2e: mkupdate made no bundles of the small files" >&2; exit 2; }

fail() {
  echo "$*"
  exit 1
}

# Whether LOG shows every game file asked for once, by its copy's address or in its bundle
# (a fresh folder wants every member of a bundle: one run, one request), and answered
# (lighttpd's log puts a "?" after every path).
all_files_logged() {
  [ "$(grep -cE '^/copies/[0-9a-f]{2}/[0-9a-f]{64}\?? 200 ' "$1")" -eq "$unbundled" ] &&
    [ "$(grep -cE '^/bundles/[0-9a-f]{2}/[0-9a-f]{64}\?? 20[06] ' "$1")" -eq "$bundles" ]
}

# synced_from URL LOG [OPTION...]: an empty folder synced from URL twice (everything, then
# nothing) with the options and judged; LOG is the server's access log, one "URI STATUS BYTES"
# line per request.
synced_from() {
  local game="$road_dir/game" out="$road_dir/sync.out"
  mkdir -p "$game"
  "$sync_tool" "${@:3}" "$game" "$1" >"$out" 2>&1 || fail "runegate-sync failed: $(tail -1 "$out")"
  [ "$(tail -1 "$out")" = "Update complete - $files file(s) updated. Good luck, have fun!" ] ||
    fail "last line: $(tail -1 "$out")"
  diff -r --exclude=Runegate.cache --exclude=Runegate.lock "$work/source" "$game" >"$road_dir/diff.txt" ||
    fail "the game folder differs from the source (diff.txt)"
  # Some servers write their request log a little later (lighttpd buffers it).
  wait_until 10 all_files_logged "$2" ||
    fail "not one request per file by its copy's address: $(grep -E '^/(files|copies)/' "$2" | head -2)"
  "$sync_tool" "${@:3}" "$game" "$1" >"$out" 2>&1 || fail "the second run failed: $(tail -1 "$out")"
  [ "$(tail -1 "$out")" = "Your game is up to date." ] || fail "second run: $(tail -1 "$out")"
}

road_nginx() {
  start_nginx "$road_dir/server" "$www" "$port" || fail "nginx did not start"
  synced_from "http://127.0.0.1:$port/" "$road_dir/server/access.log"
}

road_apache() {
  start_apache "$road_dir/server" "$www" "$port" || fail "apache did not start"
  synced_from "http://127.0.0.1:$port/" "$road_dir/server/access.log"
}

road_lighttpd() {
  start_lighttpd "$road_dir/server" "$www" "$port" || fail "lighttpd did not start"
  synced_from "http://127.0.0.1:$port/" "$road_dir/server/access.log"
}

# The stored .gz files labelled with a content coding: taken as stored, never undone.
road_labelled_gz() {
  start_apache "$road_dir/server" "$www" "$port" "AddEncoding x-gzip .gz" || fail "apache did not start"
  local one
  one=$(cd "$www" && find files -name '*.gz' | head -1)
  curl -sfI -H 'Accept-Encoding: gzip' "http://127.0.0.1:$port/$one" | grep -qi '^Content-Encoding: x-gzip' ||
    fail "the server does not label $one"
  synced_from "http://127.0.0.1:$port/" "$road_dir/server/access.log"
}

# A host that ignores Range and always answers 200 with the whole file: an empty folder synced
# as on the other roads, then the biggest file (chunked by mkupdate's store) overwritten in its
# middle and the folder checked in full, so that the engine wants only part of that file and
# must cope with getting all of it.
road_no_ranges() {
  start_nginx "$road_dir/server" "$www" "$port" "max_ranges 0;" || fail "nginx did not start"
  local url="http://127.0.0.1:$port/" size rel answer out="$road_dir/patch.out"
  read -r size rel < <(cd "$work/source" && find . -type f -printf '%s %P\n' | sort -n | tail -1)
  [ "$size" -ge $((1 << 20)) ] || fail "no file reaches the store's threshold (1 MiB): the biggest is $rel, $size bytes"
  # The road means something only if the server does answer a range with everything.
  answer=$(curl -s -o /dev/null -r 0-99 -w '%{http_code} %{size_download}' "${url}files/${rel// /%20}.gz")
  [ "$answer" = "200 $(stat -c %s "$www/files/$rel.gz")" ] || fail "a range of files/$rel.gz: $answer, not 200 and the whole file"
  synced_from "$url" "$road_dir/server/access.log"
  python3 - "$road_dir/game/$rel" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(f.seek(0, 2) // 2)
    f.write(b"\x5a" * 4096)
PY
  cmp -s "$work/source/$rel" "$road_dir/game/$rel" && fail "the overwrite left $rel as it was"
  "$sync_tool" --full "$road_dir/game" "$url" >"$out" 2>&1 || fail "the patch run failed: $(tail -1 "$out")"
  [ "$(tail -1 "$out")" = "Update complete - 1 file(s) updated. Good luck, have fun!" ] ||
    fail "patch run's last line: $(tail -1 "$out")"
  cmp -s "$work/source/$rel" "$road_dir/game/$rel" || fail "$rel differs from the source after the patch"
  diff -r --exclude=Runegate.cache --exclude=Runegate.lock "$work/source" "$road_dir/game" >"$road_dir/diff.txt" ||
    fail "the game folder differs from the source after the patch (diff.txt)"
}

# The update address down (nothing listens there; then a server that answers 503 to
# everything), nginx named with --mirror: both runs complete from the mirror, and the file
# named with --log holds the addresses, the failed one, the mirror's manifest and each
# run's outcome.
road_mirror() {
  local down_port busy_port
  { read -r down_port; read -r busy_port; } < <(free_ports 2)
  local mirror="http://127.0.0.1:$port/" outer="$road_dir" name down line
  for name in down busy; do
    down="http://127.0.0.1:$down_port/"
    [ "$name" = down ] || down="http://127.0.0.1:$busy_port/"
    local road_dir="$outer/$name"  # synced_from's folder for this round
    start_nginx "$road_dir/server" "$www" "$port" "" \
      "server { listen 127.0.0.1:$busy_port; location / { return 503; } }" || fail "$name: nginx did not start"
    local log="$road_dir/sync.log"
    synced_from "$down" "$road_dir/server/access.log" --mirror "$mirror" --log "$log"
    [ -f "$log" ] || fail "$name: no log written"
    for line in "runegate-sync " "update address $down, mirror $mirror" \
      "manifest from $mirror" "Update complete - $files file(s) updated. Good luck, have fun! (run took " \
      "Your game is up to date. (run took "; do
      grep -qF "$line" "$log" || fail "$name: the log has no line with '$line' ($log)"
    done
    # The failure's own words differ (a refused connection, a status): the address is in them.
    grep -F "address failed: " "$log" | grep -qF "${down}manifest.json" ||
      fail "$name: the log does not name the failed address $down ($log)"
    if [ "$name" = busy ]; then
      grep -qE '^/manifest\.json.* 503 ' "$road_dir/server/access.log" || fail "busy: the 503 server was not asked"
    fi
    stop_nginx
  done
}

# Varnish keyed without the query string, as CDN policies that ignore it for a better hit
# rate are, and keeping every answer but the manifest's (and its signature's) for a day.
vcl_unkeyed='sub vcl_recv { if (req.url ~ "^/manifest\.json") { return (pass); } return (hash); }
sub vcl_hash { hash_data(regsub(req.url, "\?.*$", "")); return (lookup); }
sub vcl_backend_response { set beresp.ttl = 1d; }'
# Varnish keyed on the whole address, keeping everything but the manifest for a day.
vcl_day='sub vcl_recv { if (req.url ~ "^/manifest\.json") { return (pass); } return (hash); }
sub vcl_backend_response { set beresp.ttl = 1d; }'

# synced_to URL GAME LAST: GAME synced from URL ends with the line LAST and holds exactly
# the files of the road's source.
synced_to() {
  local out="$road_dir/sync.out"
  mkdir -p "$2"
  "$sync_tool" "$2" "$1" >"$out" 2>&1 || fail "runegate-sync into $(basename "$2") failed: $(tail -1 "$out")"
  [ "$(tail -1 "$out")" = "$3" ] || fail "$(basename "$2"): last line: $(tail -1 "$out")"
  diff -r --exclude=Runegate.cache --exclude=Runegate.lock "$road_dir/source" "$2" >"$road_dir/diff.txt" ||
    fail "$(basename "$2") differs from the source (diff.txt)"
}

# Changes three files of the game at $1 whose copies a cache holds, as the update folder at
# $2 describes them: a small one in a bundle and one fetched on its own (without the old
# layout, another bundled one; both grow), and the big one, a pack, overwritten in its middle
# (patched by ranges).
change_three() {
  python3 - "$1" "$2/manifest.json" <<'PY'
import json, os, sys
files = json.load(open(sys.argv[2]))["files"]
bundled = next(f["p"] for f in files if "b" in f)
# Without the old layout every file below 1 MiB is bundled: then the last of them.
alone = next((f["p"] for f in files if "b" not in f and f["s"] < 1 << 20), [f["p"] for f in files if "b" in f][-1])
big = max(files, key=lambda f: f["s"])["p"]
for rel in (bundled, alone):
    with open(os.path.join(sys.argv[1], rel), "ab") as f:
        f.write(b"patched\n")
with open(os.path.join(sys.argv[1], big), "r+b") as f:
    f.seek(f.seek(0, 2) // 2)
    f.write(b"\x5a" * 4096)
PY
}

# through_cache VCL [OPTION...]: an update folder of the road's own (mkupdate with the options)
# behind nginx and Varnish with VCL. An
# empty folder synced through the cache; three files changed whose old copies the cache holds
# and the folder built again; the installed folder patched through the cache, and another
# empty one synced, from copies old and new. None of it asks nginx for files/.
through_cache() {
  local up="$www.$road" backend front
  { read -r backend; read -r front; } < <(free_ports 2)
  cp -r "$work/source" "$road_dir/source"
  "$mkupdate" "${@:2}" "$road_dir/source" "$up" >/dev/null || fail "mkupdate failed"
  chmod -R a+rX "$up"
  start_nginx "$road_dir/server" "$up" "$backend" || fail "nginx did not start"
  start_varnish "$road_dir/cache" "$backend" "$front" "$1" || fail "varnish did not start"
  local url="http://127.0.0.1:$front/"
  synced_to "$url" "$road_dir/game" "Update complete - $files file(s) updated. Good luck, have fun!"
  change_three "$road_dir/source" "$up" || fail "the files to change are not there"
  "$mkupdate" "${@:2}" "$road_dir/source" "$up" >/dev/null || fail "mkupdate of the patch failed"
  chmod -R a+rX "$up"
  synced_to "$url" "$road_dir/game" "Update complete - 3 file(s) updated. Good luck, have fun!"
  synced_to "$url" "$road_dir/fresh" "Update complete - $files file(s) updated. Good luck, have fun!"
  synced_to "$url" "$road_dir/game" "Your game is up to date."
  ! grep -q '^/files/' "$road_dir/server/access.log" || fail "the old layout was asked for: $(grep -m1 '^/files/' "$road_dir/server/access.log")"
}

road_varnish_unkeyed() { through_cache "$vcl_unkeyed"; }
road_varnish_day() { through_cache "$vcl_day"; }
# The same without the old layout: the small and mid-sized files only in bundles, a changed one
# fetched alone by a range of its bundle.
road_varnish_dropped() { through_cache "$vcl_unkeyed" --drop-old-layout; }

passed=0
failed=0
for road in "${roads[@]}"; do
  road_dir="$work/$road"
  mkdir -p "$road_dir"
  port=$(free_ports 1)
  started=$SECONDS
  (
    trap 'stop_nginx; stop_apache; stop_lighttpd; stop_varnish "$road_dir/cache"' EXIT
    road_"$road"
  ) >"$road_dir/road.log" 2>&1
  if [ $? -eq 0 ]; then
    echo "e2e $road: PASS ($((SECONDS - started)) s)"
    passed=$((passed + 1))
  else
    echo "e2e $road: FAIL: $(tail -1 "$road_dir/road.log") ($((SECONDS - started)) s)"
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
