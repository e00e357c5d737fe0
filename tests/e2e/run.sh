#!/usr/bin/env bash
# End-to-end roads of the real Runegate.exe: under Wine on a virtual screen, against nginx
# serving update folders made by mkupdate on 127.0.0.1 (and, for the faults, a small server
# that misbehaves on purpose: tests/e2e/fault_server.py), driven with xdotool like a player,
# and judged by the files on disk, the servers' request logs, the processes and pixels of
# screenshots (PLAY's face, the server lights, the red of an error in the status line).
#
# usage: tests/e2e/run.sh [road...]        every road when none is named
# Prints "e2e <road>: PASS", "FAIL: <why>" or "SKIP: <why>" per road, then "N passed, M failed";
# exits non-zero when a road failed. Keeps its work and screenshots in build/e2e/ and its
# Wine prefix (slow to make) in build/e2e-wineprefix/.
# Needs the windows build (Runegate, launcher_probe, e2e_hold_file) and the native mkupdate.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/wait.sh"
source "$root/scripts/lib/ports.sh"
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/nginx.sh"
source "$root/scripts/lib/screen.sh"

exe="$root/build/windows/cmd/Runegate/Runegate.exe"
game_exe="$root/build/windows/tests/launcher_probe.exe"  # the test game: writes probe.txt beside itself
hold_exe="$root/build/windows/tests/e2e/e2e_hold_file.exe"
mkupdate="$root/build/native/tools/mkupdate/mkupdate"
mkupdate_exe="$root/build/windows/tools/mkupdate/mkupdate.exe"  # what operators on Windows run
broken_builds=(exits hangs crashes)  # launcher builds that fail at start: build/windows/tests/broken_<kind>.exe
older_exe="$root/build/windows/tests/older_launcher.exe"  # a working build from before the sign of life
work="$root/build/e2e"

all_roads=(fresh second_start no_ini no_server file_in_use self_update play one_launcher damaged_same_time store_patch
  server_lights https dropped_connection failing_file gzip_bomb stalled_manifest redirect_loop killed_update
  signed_self_update signed_rewritten damaged_trust no_room mirror wrong_address skipped_settings operator_windows
  removed_files next_version rollback)
roads=("$@")
[ ${#roads[@]} -gt 0 ] || roads=("${all_roads[@]}")

broken_exe() { echo "$root/build/windows/tests/broken_$1.exe"; }
for f in "$exe" "$game_exe" "$hold_exe" "$mkupdate" "$mkupdate_exe" "$older_exe" $(for k in "${broken_builds[@]}"; do broken_exe "$k"; done); do
  [ -f "$f" ] || { echo "e2e: missing $f (build the windows and native presets first)" >&2; exit 2; }
done

# HTTPS: the https road trusts its test authority as a Windows user would, in the current
# user's Root store of this worktree's Wine prefix, while its launchers run. Not in the host's
# store, which Wine trusts as well: every run of these roads on the machine shares that one,
# and another run adding or removing its own authority there in the middle of this road made
# its later launchers refuse the good certificate too (12157).
root_store='HKCU\Software\Microsoft\SystemCertificates\Root\Certificates'
# trust CERTIFICATE: the Root store holds it: under its SHA-1 thumbprint, a "Blob" value with
# one serialized property, the certificate's DER (CERT_CERT_PROP_ID 32, flags 1, size, bytes).
trust() {
  local der name size
  der=$(openssl x509 -in "$1" -outform DER | od -An -tx1 -v | tr -d ' \n')
  name=$(thumbprint "$1")
  size=$(printf '%08x' $((${#der} / 2)))
  wine reg add "$root_store\\$name" /v Blob /t REG_BINARY /f \
    /d "2000000001000000${size:6:2}${size:4:2}${size:2:2}${size:0:2}$der" >/dev/null 2>&1
}
untrust() {  # CERTIFICATE
  wine reg delete "$root_store\\$(thumbprint "$1")" /f >/dev/null 2>&1
}
thumbprint() { openssl x509 -in "$1" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g'; }

# certificates FOLDER: a test authority (ca.crt), a certificate for localhost that it signed
# (server.crt/key), and one for the same name that nobody signed (stranger.crt/key).
certificates() {
  mkdir -p "$1"
  (
    cd "$1" || exit 1
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 30 \
      -subj "/CN=Runegate e2e test authority" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
    printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
      -days 30 -extfile server.ext -out server.crt
    openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.crt -days 30 \
      -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost"
  ) >/dev/null 2>&1
}

XVFB_PID="" NGINX_PID=""
cleanup() {
  stop_wine
  stop_nginx
  stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------
# The stage, made once: screen, Wine prefix, game files, update folders, nginx.

rm -rf "$work"
mkdir -p "$work"
start_xvfb || exit 2
use_wine_prefix "$root/build/e2e-wineprefix"
[ -f "$WINEPREFIX/.runegate-ready" ] || echo "e2e: making the Wine prefix (once; about a minute)"
make_wine_prefix

python3 "$root/scripts/lib/make_game.py" "$work/source" test "$game_exe"
# Another launcher build: the same program with bytes after its end (a different hash).
cp "$exe" "$work/offered.exe"
echo "another Runegate build" >>"$work/offered.exe"
printf '[{"date":"1 Jan","title":"First","text":"One."},{"date":"2 Jan","title":"Second","text":"Two."}]' \
  >"$work/news.json"

# nginx's HTTP port (also the login server that answers), a port where nothing listens (the
# game server, and an update server that is down), two HTTPS ports, the fault server's,
# nginx's slowed-down port (an update that lasts long enough to be killed in the middle) and
# its port that answers every request with 503 (an update server that is up but unwell).
{ read -r port; read -r offline_port; read -r tls_port; read -r stranger_port; read -r fault_port; read -r slow_port
  read -r busy_port; } < <(free_ports 7)
publish() {  # folder launcher [more options]
  "$mkupdate" --launcher "$2" "${@:3}" --news "$work/news.json" --server-name "E2E Realm" \
    --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe \
    "$work/source" "$work/www/$1" >/dev/null
}
publish main "$exe"              # offers the running launcher itself: no self-update
publish selfupdate "$work/offered.exe"
for kind in "${broken_builds[@]}"; do publish "broken_$kind" "$(broken_exe "$kind")"; done
publish older "$older_exe"
# The operator's key, and the self-update folder signed with it.
rm -f "$work/operator.key"
public_key=$("$mkupdate" keygen "$work/operator.key" 2>/dev/null)
publish signed "$work/offered.exe" --sign "$work/operator.key"
certificates "$work/tls"
tls_server() {  # PORT CERTIFICATE_NAME; /downgrade/ redirects to the same files over plain HTTP
  echo "server { listen 127.0.0.1:$1 ssl; server_name localhost; root $work/www;
    ssl_certificate $work/tls/$2.crt; ssl_certificate_key $work/tls/$2.key;
    location /downgrade/ { rewrite ^/downgrade/(.*)\$ http://127.0.0.1:$port/main/\$1 redirect; } }"
}
tls_servers="$(tls_server "$tls_port" server) $(tls_server "$stranger_port" stranger)"
# Without sendfile: with it, nginx hands a file of a megabyte or two to the socket at once
# whatever the rate limit says.
slow_server="server { listen 127.0.0.1:$slow_port; root $work/www; sendfile off; limit_rate 1m; }"
busy_server="server { listen 127.0.0.1:$busy_port; location / { return 503; } }"
start_nginx "$work/nginx" "$work/www" "$port" "" "$tls_servers $slow_server $busy_server" || exit 2
access_log="$work/nginx/access.log"

# ---------------------------------------------------------------------------------------
# Helpers of the roads. A road runs in a subshell; fail ends it with the reason.

fail() {
  echo "$*"
  exit 1
}

skip() {
  echo "$*"
  exit 3
}

# new_game URL [NAME]: an empty game folder holding Runegate.exe and an INI naming URL; sets GAME.
new_game() {
  GAME="$road_dir/${2:-game}"
  mkdir -p "$GAME"
  cp "$exe" "$GAME/Runegate.exe"
  write_ini "$1"
}

write_ini() {  # URL [more lines]
  printf '[Runegate]\r\nUpdateUrl=%s\r\n%s' "$1" "${2:-}" >"$GAME/Runegate.ini"
}

# copy_game FOLDER: GAME becomes a copy of FOLDER with times kept (the hash cache stays valid).
copy_game() {
  GAME="$road_dir/game"
  cp -a "$1" "$GAME"
}

start_launcher() {
  (cd "$GAME" && exec wine Runegate.exe) >>"$road_dir/wine.log" 2>&1 &
  LAUNCHER_PID=$!
  if ! wait_until 60 launcher_window >/dev/null; then
    import -window root "$road_dir/screen.png"
    ps -eo pid,etime,args | grep -iE 'wine|\.exe' | grep -v grep >"$road_dir/processes.txt"
    local state="is still running"
    launcher_ended && state="has ended"
    fail "no launcher window within 60 s; the launcher process $state (screen.png, processes.txt)"
  fi
}

# snap: a screenshot of the window into the road's folder; sets SHOT.
shot_count=0
snap() {
  shot_count=$((shot_count + 1))
  SHOT="$road_dir/shot-$(printf '%02d' "$shot_count").png"
  shot "$SHOT" 2>/dev/null
}

play_is() { snap && [ "$(play_look "$SHOT")" = "$1" ]; }

# Whether the status line in SHOT is drawn in the error red, or has none of it.
shows_error() { [ "$(status_error_pixels "$SHOT")" -gt 20 ]; }
shows_no_error() { [ "$(status_error_pixels "$SHOT")" -eq 0 ]; }

# await_play usable|disabled SECONDS: until PLAY looks so; SHOT is the screenshot that showed it.
await_play() {
  wait_until "$2" play_is "$1" || fail "PLAY not $1 within $2 s (last: $SHOT)"
}

launcher_ended() { ! kill -0 "$LAUNCHER_PID" 2>/dev/null; }
no_window() { ! launcher_window >/dev/null; }

# close_launcher: the close button; the window must go.
close_launcher() {
  click_at 933 22
  wait_until 20 no_window || fail "the close button did not close the window"
}

# The access log: mark a position, then read what came after it.
log_mark() { wc -l <"$access_log"; }
log_since() { tail -n +$(($1 + 1)) "$access_log"; }
copy_path() {  # FOLDER REL: where REL's copy lies in the update folder $work/www/FOLDER, as its manifest says
  python3 -c 'import json, sys
c = next(f["c"] for f in json.load(open(sys.argv[1]))["files"] if f["p"] == sys.argv[2])
print("copies/" + c[:2] + "/" + c)' "$work/www/$1/manifest.json" "$2"
}
requested() {  # MARK PATTERN: count of matching requests after MARK
  log_since "$1" | grep -cE "$2"
}
# fetched_once MARK: since MARK, the main folder's files each came once: the ones in no bundle
# by their own copy, the others in their bundle, each bundle asked for once (206, or 200 from a
# host that ignores Range).
fetched_once() {
  local unbundled bundles
  read -r unbundled bundles < <(python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
print(sum("b" not in f for f in m["files"]), len(m.get("bundles", [])))' "$work/www/main/manifest.json")
  [ "$(requested "$1" '^/main/copies/.* 200 ')" -eq "$unbundled" ] &&
    [ "$(requested "$1" '^/main/bundles/[0-9a-f]{2}/[0-9a-f]{64}\?? 20[06] ')" -eq "$bundles" ]
}

# same_files: every source file is in GAME with the same content.
same_files() {  # [SOURCE]: the game folder holds SOURCE's files (the roads' common source by default)
  python3 - "${1:-$work/source}" "$GAME" <<'EOF'
import filecmp, os, sys
src, game = sys.argv[1:]
bad = []
for folder, _, names in os.walk(src):
    for name in names:
        rel = os.path.relpath(os.path.join(folder, name), src)
        there = os.path.join(game, rel)
        if not os.path.isfile(there) or not filecmp.cmp(os.path.join(src, rel), there, shallow=False):
            bad.append(rel)
if bad:
    print("differ or missing:", ", ".join(sorted(bad)[:5]), f"({len(bad)})")
    sys.exit(1)
EOF
}

# snapshot FOLDER: every file but the INI, the lock (which holds its last holder's process
# id) and the run log (each start adds to it): its path, size and time, then its hash.
snapshot() {
  (cd "$1" && find . -type f ! -name Runegate.ini ! -name Runegate.lock ! -name 'Runegate.log*' -printf '%P %s %T@\n' | sort &&
    find . -type f ! -name Runegate.ini ! -name Runegate.lock ! -name 'Runegate.log*' -print0 | sort -z | xargs -0 -r sha256sum)
}

# ---------------------------------------------------------------------------------------
# The roads.

# A fresh folder: every file arrives, the cache is compact JSON in key order, PLAY usable.
road_fresh() {
  new_game "http://127.0.0.1:$port/main/"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 90
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  same_files || fail "the game folder does not match the update"
  fetched_once "$mark" || fail "not one download per file"
  python3 - "$GAME/Runegate.cache" "$work/source" <<'EOF' || fail "Runegate.cache is not as written by the launcher"
import hashlib, json, os, sys
cache, src = sys.argv[1:]
raw = open(cache, "rb").read()
doc = json.loads(raw, object_pairs_hook=lambda pairs: pairs)
keys = [k for k, _ in doc]
assert keys == sorted(keys, key=lambda k: k.encode()), "paths not in byte order"
for rel, entry in doc:
    assert [k for k, _ in entry] == ["s", "m", "h"], f"{rel}: members {entry}"
compact = json.dumps({k: dict(v) for k, v in doc}, separators=(",", ":"), ensure_ascii=False).encode()
assert raw == compact, "not compact JSON"
entries = {k: dict(v) for k, v in doc}
for folder, _, names in os.walk(src):
    for name in names:
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, src)
        data = open(path, "rb").read()
        assert entries[rel]["s"] == len(data) and entries[rel]["h"] == hashlib.sha256(data).hexdigest(), rel
EOF
  cp -a "$GAME" "$work/synced"  # the starting point of the roads that need a current folder
}

needs_synced() { [ -d "$work/synced" ] || fail "needs the folder that the fresh road synced"; }

# A second start: nothing is downloaded, the run ends without error, nothing changes.
road_second_start() {
  needs_synced
  copy_game "$work/synced"
  local before; before="$(snapshot "$GAME" | grep -v Runegate.cache)"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 60
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  [ "$(requested "$mark" '^/main/manifest\.json')" -eq 1 ] || fail "the manifest was not fetched once"
  [ "$(requested "$mark" '/(files|copies)/')" -eq 0 ] ||
    fail "files were downloaded: $(log_since "$mark" | grep -E '/(files|copies)/' | head -3)"
  [ "$(snapshot "$GAME" | grep -v Runegate.cache)" = "$before" ] || fail "game files changed"
}

# No INI file: the commented default appears byte for byte; not configured (red), PLAY usable.
road_no_ini() {
  GAME="$road_dir/game"
  mkdir -p "$GAME"
  cp "$exe" "$GAME/Runegate.exe"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 60
  shows_error || fail "no error in the status line ($SHOT)"
  close_launcher
  cat >"$road_dir/expected.ini" <<'EOF'
[Runegate]
; Address of the folder where you uploaded the output of Runeforge
; (the folder that contains manifest.json). Example:
; UpdateUrl=https://www.example.com/update/
UpdateUrl=

; Optional - normally these come from the server (builder.ini) automatically.
Website=
Register=
LoginServer=
GameServer=

; Optional - the most that updates download per second, in KB/s (1 KB = 1024 bytes),
; so that you can play or watch a stream meanwhile. Empty or 0: no limit. Example:
; DownloadLimit=2048
DownloadLimit=

; Optional - further addresses that serve the same folder, tried in order when
; UpdateUrl fails; separated by spaces or commas. Example:
; MirrorUrls=https://mirror.example.org/update/ https://cdn.example.net/update/

; Optional - the most disk space, in MB, that the next update may take when the server
; offers it ahead of its release: it downloads while you play, and installs in moments
; on the day. Empty: 4096. 0: don't download it ahead. Example:
; NextUpdateSpace=4096
NextUpdateSpace=
EOF
  cmp "$road_dir/expected.ini" "$GAME/Runegate.ini" || fail "Runegate.ini differs from the default text"
  [ "$(log_since "$mark" | wc -l)" -eq 0 ] || fail "requests were made without an update address"
  [ "$(find "$GAME" -type f ! -name Runegate.lock ! -name Runegate.log | wc -l)" -eq 2 ] ||
    fail "files other than the launcher, its INI, its lock and its log appeared"
  grep -qF "no UpdateUrl in Runegate.ini" "$GAME/Runegate.log" || fail "Runegate.log does not say that no address is set"
}

# No server, then a 404 for the manifest: no file changes, the error shows, PLAY usable.
road_no_server() {
  copy_game "$work/source"
  rm "$GAME/system/Core.u"
  printf 'old' >"$GAME/system/l2.ini"
  cp "$exe" "$GAME/Runegate.exe"
  local before; before="$(snapshot "$GAME")"
  local url
  for url in "http://127.0.0.1:$offline_port/" "http://127.0.0.1:$port/missing/"; do
    write_ini "$url"
    local mark; mark=$(log_mark)
    start_launcher
    await_play usable 60
    shows_error || fail "$url: no error in the status line ($SHOT)"
    close_launcher
    [ "$(snapshot "$GAME")" = "$before" ] || fail "$url: files changed"
    case "$url" in
      *missing*) [ "$(requested "$mark" '^/missing/manifest\.json.* 404 ')" -eq 1 ] || fail "no 404 for the manifest" ;;
    esac
    stop_wine
  done
}

# A game file held open by another process: the run fails, the file is untouched, PLAY
# usable; released, FULL CHECK puts the new file in place.
road_file_in_use() {
  needs_synced
  copy_game "$work/synced"
  local held="$GAME/system/Interface.u"
  python3 - "$held" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[1000:1010] = b"0123456789"
open(sys.argv[1], "wb").write(data)
EOF
  local damaged; damaged="$(sha256sum <"$held")"
  wine "$hold_exe" "$(windows_path "$held")" "$(windows_path "$road_dir/release")" >"$road_dir/hold.out" 2>&1 &
  local hold_pid=$!
  wait_until 60 grep -q holding "$road_dir/hold.out" || fail "the helper did not hold the file: $(cat "$road_dir/hold.out")"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 90
  shows_error || fail "no error in the status line ($SHOT)"
  [ "$(sha256sum <"$held")" = "$damaged" ] || fail "the held file changed"
  local copy; copy=$(copy_path main system/Interface.u)
  [ "$(requested "$mark" "^/main/$copy 200 ")" -eq 1 ] ||
    fail "the held file was not downloaded exactly once"
  [ -z "$(find "$GAME" -name '*.rgt-tmp')" ] || fail "a download's temporary file was left behind"

  touch "$road_dir/release"
  wait_until 20 bash -c "! kill -0 $hold_pid 2>/dev/null" || fail "the helper did not let go"
  mark=$(log_mark)
  click_at 796 407  # FULL CHECK
  wait_until 60 bash -c "tail -n +$((mark + 1)) '$access_log' | grep -q '^/main/$copy '" ||
    fail "FULL CHECK did not download the file again"
  await_play usable 60
  shows_no_error || fail "the full check ended in an error ($SHOT)"
  close_launcher
  cmp -s "$held" "$work/source/system/Interface.u" || fail "FULL CHECK did not put the file in place"
}

# Self-update: the old launcher fetches the offered build, swaps, starts it and exits; the
# new one cleans up and syncs the folder.
road_self_update() {
  new_game "http://127.0.0.1:$port/selfupdate/"
  local mark; mark=$(log_mark)
  start_launcher
  wait_until 90 launcher_ended || fail "the old launcher did not exit"
  wait_until 30 launcher_window >/dev/null || fail "no window of the new launcher"
  await_play usable 90
  close_launcher
  cmp -s "$GAME/Runegate.exe" "$work/offered.exe" || fail "Runegate.exe is not the offered build"
  local leftovers='Runegate.old Runegate.exe.old Runegate.exe.new'
  wait_until 15 bash -c "cd '$GAME' && ! ls $leftovers 2>/dev/null | grep -q ." ||
    fail "left behind: $(cd "$GAME" && ls $leftovers 2>/dev/null)"
  local hash; hash="$(sha256sum "$work/offered.exe" | cut -c1-64)"
  [ "$(requested "$mark" "^/selfupdate/copies/${hash:0:2}/$hash 200 ")" -eq 1 ] ||
    fail "the offered launcher was not fetched once by its copy's address"
  same_files || fail "the new launcher did not sync the folder"
}

# PLAY starts system/l2.exe in its own folder, and the launcher exits.
road_play() {
  needs_synced
  copy_game "$work/synced"
  start_launcher
  await_play usable 60
  click_at 832 490
  wait_until 20 launcher_ended || fail "the launcher did not exit after PLAY"
  wait_until 20 test -s "$GAME/system/probe.txt" || fail "the game did not start"
  local cwd expected
  cwd="$(sed -n 3p "$GAME/system/probe.txt" | tr -d '\r')"
  expected="$(windows_path "$GAME/system")"
  [ "$cwd" = "$expected" ] || fail "the game ran in '$cwd', not '$expected'"
}

# One launcher per game folder: a second start leaves the first alone and exits; a killed
# launcher leaves the folder free for the next.
road_one_launcher() {
  needs_synced
  copy_game "$work/synced"
  start_launcher
  await_play usable 60
  local first=$LAUNCHER_PID
  (cd "$GAME" && exec wine Runegate.exe) >>"$road_dir/wine.log" 2>&1 &
  local second=$!
  gone() { ! kill -0 "$1" 2>/dev/null; }
  wait_until 30 gone "$second" || fail "the second launcher did not exit"
  gone "$first" && fail "the first launcher ended"
  [ "$(xdotool search --onlyvisible --name '^Kestrana Updater$' | wc -l)" -eq 1 ] || fail "not exactly one launcher window"
  kill -KILL "$first"
  wait_until 20 no_window || fail "the killed launcher's window stayed"
  start_launcher
  await_play usable 60
  close_launcher
}

# A file damaged with its size and time kept: the cache vouches for it on a normal start;
# FULL CHECK hashes it and downloads it again, and nothing else.
road_damaged_same_time() {
  needs_synced
  copy_game "$work/synced"
  local damaged="$GAME/system/Core.u"
  python3 - "$damaged" <<'EOF'
import os, sys
path = sys.argv[1]
st = os.stat(path)
with open(path, "r+b") as f:
    f.seek(4096)
    f.write(b"damage")
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
EOF
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 60
  [ "$(requested "$mark" '/(files|copies)/')" -eq 0 ] || fail "a normal start downloaded files"
  cmp -s "$damaged" "$work/source/system/Core.u" && fail "the damaged file was replaced without a full check"
  mark=$(log_mark)
  click_at 796 407  # FULL CHECK
  local copy; copy=$(copy_path main system/Core.u)
  wait_until 60 bash -c "tail -n +$((mark + 1)) '$access_log' | grep -q '^/main/$copy '" ||
    fail "FULL CHECK did not download the damaged file"
  await_play usable 60
  close_launcher
  cmp -s "$damaged" "$work/source/system/Core.u" || fail "FULL CHECK did not repair the file"
  [ "$(requested "$mark" '/(files|copies)/')" -eq 1 ] || fail "FULL CHECK downloaded more than the damaged file"
}

# A patch through the chunk store: one big file changed in place a little; the launcher takes
# the file's index and the changed chunk, never the whole gzip copy.
road_store_patch() {
  needs_synced
  copy_game "$work/synced"
  local source="$road_dir/source"
  cp -a "$work/source" "$source"
  python3 - "$source/maps/big.pak" "$GAME/maps/big.pak" <<'EOF'
import os, random, sys
data = random.Random(7).randbytes(3_000_000)
for path in sys.argv[1:]:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
EOF
  python3 - "$source/maps/big.pak" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[1_500_000:1_500_100] = b"patched!" * 12 + b"...."
open(path, "wb").write(data)
EOF
  "$mkupdate" --launcher "$exe" --news "$work/news.json" --server-name "E2E Realm" \
    --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe \
    "$source" "$work/www/store" >/dev/null || fail "mkupdate failed"
  write_ini "http://127.0.0.1:$port/store/"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 90
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  cmp -s "$GAME/maps/big.pak" "$source/maps/big.pak" || fail "the big file was not patched"
  [ "$(requested "$mark" '^/store/copies/.* 200 ')" -eq 0 ] || fail "a gzip copy was fetched whole: $(log_since "$mark" | grep copies/)"
  [ "$(requested "$mark" '^/store/packs/.* 200 ')" -eq 1 ] || fail "not one pack index fetched"
  local runs; runs=$(requested "$mark" '^/store/copies/.* 206 ')
  [ "$runs" -ge 1 ] && [ "$runs" -le 2 ] || fail "$runs ranges fetched for one small change"
  [ ! -e "$GAME/Runegate.chunks" ] || fail "the staging folder is left after a complete run"
}

# The server lights: the login server's address answers (green), the game server's not (red).
road_server_lights() {
  needs_synced
  copy_game "$work/synced"
  write_ini "http://127.0.0.1:$port/main/" \
    "LoginServer=127.0.0.1:$port"$'\r\n'"GameServer=127.0.0.1:$offline_port"$'\r\n'
  start_launcher
  lights_lit() { snap && [ "$(light "$SHOT" login)" = green ] && [ "$(light "$SHOT" game)" = red ]; }
  wait_until 60 lights_lit ||
    fail "lights login $(light "$SHOT" login), game $(light "$SHOT" game), not green and red ($SHOT)"
  close_launcher
}

# HTTPS with a certificate for localhost from the test authority: the folder syncs. The
# same name signed by an unknown authority: refused, nothing downloaded, PLAY usable.
road_https() {
  trust "$work/tls/ca.crt" || fail "the test authority could not be added to the Wine prefix's Root store"
  trap 'untrust "$work/tls/ca.crt"' EXIT
  new_game "https://localhost:$tls_port/main/"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 90
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  same_files || fail "the game folder does not match the update"
  fetched_once "$mark" || fail "not one download per file"
  stop_wine

  refused_update "https://localhost:$stranger_port/main/" stranger "an untrusted certificate was accepted"
  [ "$(log_since "$mark" | wc -l)" -eq 0 ] || fail "requests passed an untrusted certificate"
  stop_wine

  # A redirect from https to plain http is refused: nothing is fetched in the clear.
  refused_update "https://localhost:$tls_port/downgrade/" downgrade "a redirect from https to http was followed"
  [ "$(requested "$mark" '^/downgrade/manifest.json')" -ge 1 ] || fail "the https server was not asked"
  [ "$(requested "$mark" '^/main/')" -eq 0 ] || fail "a redirect from https to http was followed"
}

# refused_update URL NAME WHAT: a launcher in a new game folder pointed at URL must end with an
# error and no game file ("WHAT" says what went wrong otherwise); sets mark before the start.
refused_update() {
  new_game "$1" "$2"
  mark=$(log_mark)
  start_launcher
  await_play usable 60
  shows_error || fail "$3 ($SHOT)"
  close_launcher
  [ "$(find "$GAME" -type f ! -name Runegate.lock ! -name Runegate.log | wc -l)" -eq 2 ] || fail "$3: game files arrived"
}

# ---------------------------------------------------------------------------------------
# Faults: the fault server (tests/e2e/fault_server.py) serves the main update folder and
# misbehaves at the paths a road names. The roads start from a folder where the maps (the
# first files to download) and the textures (the last) are missing and system/Engine.u (in
# between) is an older build, so that a failure shows what stays before and after it.

# start_faults RULE...: the fault server on fault_port with those rules, logging to FAULT_LOG;
# it stops with the road.
start_faults() {
  FAULT_LOG="$road_dir/faults-$((++fault_runs)).log"
  python3 "$root/tests/e2e/fault_server.py" "$fault_port" "${FAULT_ROOT:-$work/www/main}" "$FAULT_LOG" "$@" \
    >>"$road_dir/faults.out" 2>&1 &
  FAULT_PID=$!
  trap stop_faults EXIT
  wait_until 20 port_open "$fault_port" || fail "the fault server did not start: $(cat "$road_dir/faults.out")"
}
fault_runs=0

stop_faults() {
  kill "$FAULT_PID" 2>/dev/null
  wait "$FAULT_PID" 2>/dev/null
  return 0
}

fault_requests() {  # PATTERN: how many requests in FAULT_LOG match
  grep -cE "$1" "$FAULT_LOG"
}
engine_copy() { copy_path main system/Engine.u; }  # where the roads' faults strike

# fault_game: GAME as described above, its INI naming the fault server; keeps a copy of it
# as it was in BEFORE.
fault_game() {
  copy_game "$work/source"
  rm -r "$GAME/maps" "$GAME/textures"
  head -c 500000 "$work/source/system/Core.u" >"$GAME/system/Engine.u"
  cp "$exe" "$GAME/Runegate.exe"
  write_ini "http://127.0.0.1:$fault_port/"
  BEFORE="$road_dir/before"
  cp -a "$GAME" "$BEFORE"
}

# whole_files: nothing in GAME is partial: no download's temporary file, and every game file
# is either as it was in BEFORE or as published.
whole_files() {
  python3 - "$GAME" "$BEFORE" "$work/source" <<'EOF'
import filecmp, os, sys
game, before, source = sys.argv[1:]
bad = []
for folder, _, names in os.walk(game):
    for name in names:
        rel = os.path.relpath(os.path.join(folder, name), game)
        if rel in ("Runegate.exe", "Runegate.ini", "Runegate.cache", "Runegate.lock", "Runegate.log"):
            continue
        if rel.startswith("Runegate.chunks" + os.sep):  # the launcher's staging folder, not game files
            continue
        here = os.path.join(game, rel)
        if rel.endswith(".rgt-tmp"):
            bad.append(rel)
        elif not any(os.path.isfile(os.path.join(ref, rel)) and
                     filecmp.cmp(here, os.path.join(ref, rel), shallow=False) for ref in (before, source)):
            bad.append(rel)
if bad:
    print("partial or foreign:", ", ".join(sorted(bad)[:5]), f"({len(bad)})")
    sys.exit(1)
EOF
}

# status_line FILE OUT: the status line of a screenshot, cut out.
status_line() { convert "$1" -crop 680x22+30+450 +repage "$2"; }

# unreachable_line: sets UNREACHABLE to a picture of the status line that says "Cannot reach
# the update server. You can still play.", made once by starting a launcher against a port
# where nothing listens.
unreachable_line() {
  UNREACHABLE="$work/unreachable-line.png"
  [ -f "$UNREACHABLE" ] && return 0
  local game="${GAME:-}"
  GAME="$road_dir/offline"
  mkdir -p "$GAME"
  cp "$exe" "$GAME/Runegate.exe"
  write_ini "http://127.0.0.1:$offline_port/"
  start_launcher
  await_play usable 60
  close_launcher
  status_line "$SHOT" "$UNREACHABLE"
  GAME="$game"
}

says_unreachable() {  # SCREENSHOT
  status_line "$1" "$road_dir/line.png"
  [ "$(compare -metric AE "$road_dir/line.png" "$UNREACHABLE" null: 2>&1)" = 0 ]
}

# The failure of system/Engine.u after its three attempts: the maps before it arrived and
# are in the cache, the old Engine.u is untouched; of the textures after it, fetched while
# Engine.u was tried again, what arrived is whole and in the cache.
engine_failed() {
  shows_error || fail "no error in the status line ($SHOT)"
  says_unreachable "$SHOT" && fail "the status line says the server is unreachable ($SHOT)"
  close_launcher
  whole_files || fail "a file was left partial"
  cmp -s "$GAME/system/Engine.u" "$BEFORE/system/Engine.u" || fail "the old Engine.u changed"
  [ "$(fault_requests "^/$(engine_copy) ")" -eq 3 ] || fail "Engine.u was not tried three times"
  python3 - "$GAME" "$work/source" <<'EOF' || fail "the maps did not arrive, or a file that arrived is not in the cache"
import filecmp, hashlib, json, os, sys
game, source = sys.argv[1:]
cache = json.load(open(os.path.join(game, "Runegate.cache"), encoding="utf-8"))
def cached(rel):
    return cache[rel]["h"] == hashlib.sha256(open(os.path.join(source, rel), "rb").read()).hexdigest()
for name in os.listdir(os.path.join(source, "maps")):
    rel = "maps/" + name
    assert filecmp.cmp(os.path.join(game, rel), os.path.join(source, rel), shallow=False), rel
    assert cached(rel), rel
if os.path.isdir(os.path.join(game, "textures")):
    for name in os.listdir(os.path.join(game, "textures")):
        assert cached("textures/" + name), name
EOF
}

# The connection drops halfway through Engine.u once: the next attempt gets it, the run ends well.
road_dropped_connection() {
  fault_game
  start_faults "drop:1=/$(engine_copy)"
  start_launcher
  await_play usable 90
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  same_files || fail "the game folder does not match the update"
  [ "$(fault_requests "^/$(engine_copy) 200 ")" -eq 2 ] || fail "Engine.u was not fetched twice"
  [ -z "$(find "$GAME" -name '*.rgt-tmp')" ] || fail "a download's temporary file was left behind"
}

# The connection drops halfway through Engine.u every time: three attempts, then the error.
road_failing_file() {
  unreachable_line
  fault_game
  start_faults "drop=/$(engine_copy)"
  start_launcher
  await_play usable 90
  engine_failed
}

# Engine.u's compressed copy inflates without end: each attempt stops, nothing of it stays.
road_gzip_bomb() {
  unreachable_line
  fault_game
  start_faults "bomb=/$(engine_copy)"
  start_launcher
  await_play usable 90
  engine_failed
}

# The manifest's body stops coming: the launcher waits out its 20 s limit, then says the
# server is unreachable; nothing is downloaded.
road_stalled_manifest() {
  unreachable_line
  fault_game
  start_faults stall=/manifest.json
  local started=$SECONDS
  start_launcher
  local rest=$((12 - (SECONDS - started)))
  [ "$rest" -le 0 ] || sleep "$rest"
  play_is disabled || fail "the run ended within 12 s, before the manifest's time limit ($SHOT)"
  await_play usable 40
  says_unreachable "$SHOT" || fail "the status line does not say the server is unreachable ($SHOT)"
  close_launcher
  [ "$(fault_requests '^/manifest\.json')" -eq 1 ] || fail "the manifest was not asked for once"
  [ "$(fault_requests '^/(files|copies)/')" -eq 0 ] || fail "files were downloaded"
  [ "$(snapshot "$GAME")" = "$(snapshot "$BEFORE")" ] || fail "files changed"
}

# A manifest that redirects to itself: given up after a bounded number of redirects, the
# server unreachable. Then a game file that does so: three attempts, each bounded, the error.
road_redirect_loop() {
  unreachable_line
  fault_game
  start_faults loop=/manifest.json
  start_launcher
  await_play usable 60
  says_unreachable "$SHOT" || fail "the status line does not say the server is unreachable ($SHOT)"
  close_launcher
  local asked; asked=$(fault_requests '^/manifest\.json')
  [ "$asked" -ge 2 ] && [ "$asked" -le 11 ] || fail "the manifest was asked for $asked times, not 2 to 11"
  [ "$(snapshot "$GAME")" = "$(snapshot "$BEFORE")" ] || fail "files changed"
  stop_faults
  stop_wine

  start_faults "loop=/$(engine_copy)"
  start_launcher
  await_play usable 90
  asked=$(fault_requests "^/$(engine_copy) ")
  [ "$asked" -ge 3 ] && [ "$asked" -le 33 ] || fail "Engine.u was asked for $asked times, not 3 to 33"
  shows_error || fail "no error in the status line ($SHOT)"
  close_launcher
  whole_files || fail "a file was left partial"
  cmp -s "$GAME/system/Engine.u" "$BEFORE/system/Engine.u" || fail "the old Engine.u changed"
}

# ---------------------------------------------------------------------------------------
# Killed in the middle: Runegate.exe killed outright (SIGKILL to its Wine process, no chance
# to tidy up) at random moments of an update from an older copy of the game, served slowly.
# After every kill each game file is wholly old or wholly new; a last start finishes the
# update. RUNEGATE_E2E_KILL_ROUNDS rounds (5); the moments come from a seed that the road
# prints and RUNEGATE_E2E_KILL_SEED replays (the choices, not Wine's timing).

# old_game: GAME an older copy of the game: files of another size or content, files the
# update adds, one that it doesn't know; the launcher and an INI naming the slowed-down
# server. BEFORE keeps it as it was.
old_game() {
  copy_game "$work/source"
  python3 - "$GAME" <<'EOF'
import os, random, shutil, sys
game = sys.argv[1]
rng = random.Random(1)
def put(rel, data):
    with open(os.path.join(game, rel), "wb") as f:
        f.write(data)
put("system/Engine.u", rng.randbytes(900_000))
put("system/Core.u", rng.randbytes(os.path.getsize(os.path.join(game, "system/Core.u"))))
put("system/l2.ini", b"[old]\r\n")
put("system/old-only.dat", b"from a version before")
for name in sorted(os.listdir(os.path.join(game, "maps")))[::2]:
    os.remove(os.path.join(game, "maps", name))
os.remove(os.path.join(game, "system/Interface.u"))
shutil.rmtree(os.path.join(game, "textures"))
EOF
  cp "$exe" "$GAME/Runegate.exe"
  write_ini "http://127.0.0.1:$slow_port/main/"
  BEFORE="$road_dir/before"
  cp -a "$GAME" "$BEFORE"
}

# old_or_new killed|final: after a kill, every file of GAME but the launcher's own is wholly
# as in BEFORE or as published (temporaries aside), nothing of BEFORE is gone, and a cache,
# if there is one, is a JSON object. At the end, moreover: every published file as published
# and no temporary left. Prints how many files are new, old and temporaries.
old_or_new() {
  python3 - "$GAME" "$BEFORE" "$work/source" "$1" <<'EOF'
import filecmp, json, os, sys
game, before, source, mode = sys.argv[1:]
def files(root):
    return {os.path.relpath(os.path.join(folder, n), root) for folder, _, names in os.walk(root) for n in names}
here, old, new = files(game), files(before), files(source)
def same(rel, root, there):
    return rel in there and filecmp.cmp(os.path.join(game, rel), os.path.join(root, rel), shallow=False)
counts = {"new": 0, "old": 0, "temporaries": 0}
bad = []
for rel in sorted(here - {"Runegate.exe", "Runegate.ini", "Runegate.cache", "Runegate.lock", "Runegate.log"}):
    if rel.startswith("Runegate.chunks" + os.sep):  # the launcher's staging folder, not game files
        continue
    if rel.endswith(".rgt-tmp") or rel == "Runegate.cache.tmp":
        counts["temporaries"] += 1
        if mode == "final":
            bad.append(rel + " left")
    elif same(rel, source, new):
        counts["new"] += 1
    elif same(rel, before, old):
        counts["old"] += 1
    else:
        bad.append(rel + " neither old nor new")
bad += [rel + " gone" for rel in sorted(old - here)]
if mode == "final":
    bad += [rel + " not as published" for rel in sorted(new) if not same(rel, source, new)]
if "Runegate.cache" in here:
    try:
        assert isinstance(json.load(open(os.path.join(game, "Runegate.cache"), encoding="utf-8")), dict)
    except Exception:
        bad.append("Runegate.cache not a JSON object")
print(", ".join(f"{n} {what}" for what, n in counts.items()) +
      ("" if not bad else "; wrong: " + ", ".join(bad[:5]) + f" ({len(bad)})"))
sys.exit(1 if bad else 0)
EOF
}

downloads_since() {  # MARK COUNT: whether COUNT game files (their copies) or bundle runs have been sent whole since MARK
  [ "$(requested "$1" '^/main/(files|bundles|copies)/')" -ge "$2" ]
}

# requests_left: the fewest requests that bring GAME in line with the main folder: one for each
# file not as published and in no bundle, one for each bundle holding such files.
requests_left() {
  python3 - "$work/source" "$GAME" "$work/www/main/manifest.json" <<'EOF'
import filecmp, json, os, sys
source, game, manifest = sys.argv[1:]
own, bundles = 0, set()
for f in json.load(open(manifest))["files"]:
    here = os.path.join(game, f["p"])
    if os.path.isfile(here) and filecmp.cmp(os.path.join(source, f["p"]), here, shallow=False):
        continue
    if "b" in f:
        bundles.add(f["b"])
    else:
        own += 1
print(own + len(bundles))
EOF
}

road_killed_update() {
  local rounds="${RUNEGATE_E2E_KILL_ROUNDS:-5}"
  local seed="${RUNEGATE_E2E_KILL_SEED:-$(($(date +%s%N) % 1000000))}"
  RANDOM=$seed
  echo "seed $seed (RUNEGATE_E2E_KILL_SEED=$seed replays the choices), $rounds rounds"
  old_game
  local round left after ms delay mark state
  for ((round = 1; round <= rounds; round++)); do
    left=$(requests_left)
    if [ "$left" -eq 0 ]; then  # the last round finished the update: start from the old copy again
      rm -rf "$GAME" && cp -a "$BEFORE" "$GAME"
      left=$(requests_left)
    fi
    # After `after` downloads (a file's copy or a bundle run) have been sent whole (nginx logs
    # a request when it ends), at least one still to come, `delay` more: while checking, in the
    # middle of a download, between two files or, when the rest was quick, at the end.
    # (RANDOM read here, not in $(...): a subshell draws from a generator of its own.)
    after=$((RANDOM % left))
    ms=$((RANDOM % 1000))
    delay=$(printf '0.%03d' "$ms")
    mark=$(log_mark)
    start_launcher
    wait_until 60 downloads_since "$mark" "$after" ||
      fail "round $round: fewer than $after downloads within 60 s (seed $seed)"
    sleep "$delay"
    # The process that wine became: Runegate.exe itself (its command line goes to the log).
    echo "killing $(tr '\0' ' ' <"/proc/$LAUNCHER_PID/cmdline" 2>/dev/null)"
    kill -KILL "$LAUNCHER_PID" 2>/dev/null
    wait "$LAUNCHER_PID" 2>/dev/null
    launcher_ended || fail "round $round: the launcher outlived SIGKILL (seed $seed)"
    stop_wine
    state=$(old_or_new killed) ||
      fail "round $round, killed $delay s after $after of $left downloads: $state (seed $seed)"
    echo "round $round: killed $delay s after $after of $left downloads: $state"
  done

  start_launcher
  await_play usable 90
  shows_no_error || fail "the last start ended in an error ($SHOT, seed $seed)"
  close_launcher
  state=$(old_or_new final) || fail "after the last start: $state (seed $seed)"
  echo "last start: $state"
}

# A signed folder and a launcher holding its key: the self-update and the sync as without one.
road_signed_self_update() {
  new_game "http://127.0.0.1:$port/signed/"
  write_ini "http://127.0.0.1:$port/signed/" "PublicKey=$public_key"$'\r\n'
  local mark; mark=$(log_mark)
  start_launcher
  wait_until 90 launcher_ended || fail "the old launcher did not exit"
  wait_until 30 launcher_window >/dev/null || fail "no window of the new launcher"
  await_play usable 90
  shows_no_error || fail "the status line shows an error ($SHOT)"
  close_launcher
  cmp -s "$GAME/Runegate.exe" "$work/offered.exe" || fail "Runegate.exe is not the offered build"
  same_files || fail "the new launcher did not sync the folder"
  [ "$(requested "$mark" '^/signed/manifest\.json\?')" -eq 0 ] || fail "the unsigned manifest was read"
  [ "$(requested "$mark" '^/signed/manifest\.json\.signed\?t=[0-9]+ 200 ')" -eq 2 ] ||
    fail "the signed manifest was not read once by each launcher"
  grep -q "^serial [^ ]* manifest " "$GAME/Runegate.trust" || fail "no serial kept in Runegate.trust"
}

# The same folder with its signed manifest and its launcher rewritten on the way (a new launcher
# and its hash, the signature left as it was): refused in red, PLAY usable, no launcher fetched,
# nothing on disk changed; PLAY then starts the game the player had.
road_signed_rewritten() {
  local swap="$work/www/signed.swap"
  rm -rf "$swap" && mkdir -p "$swap"
  cp "$game_exe" "$swap/Runegate.exe"
  echo "an attacker's launcher" >>"$swap/Runegate.exe"
  python3 - "$work/www/signed/manifest.json.signed" "$swap/Runegate.exe" "$swap/manifest.json.signed" <<'EOF'
import hashlib, re, sys
doc, launcher, out = sys.argv[1:]
text = open(doc, "rb").read()
evil = open(launcher, "rb").read()
updater = b'"updater":{"s":%d,"h":"%s"}' % (len(evil), hashlib.sha256(evil).hexdigest().encode())
text, n = re.subn(rb'"updater":\{[^}]*\}', updater, text)
assert n == 1
open(out, "wb").write(text)
EOF
  unreachable_line
  fault_game
  write_ini "http://127.0.0.1:$fault_port/" "PublicKey=$public_key"$'\r\n'
  cp -a "$GAME/." "$BEFORE/"
  FAULT_ROOT="$work/www/signed" start_faults swap=/manifest.json.signed swap=/Runegate.exe
  start_launcher
  await_play usable 60
  shows_error || fail "no error in the status line ($SHOT)"
  says_unreachable "$SHOT" && fail "the status line says the server is unreachable, not the refusal ($SHOT)"
  [ "$(fault_requests '^/manifest\.json\.signed')" -eq 1 ] || fail "the signed manifest was not asked for once"
  [ "$(fault_requests '^/(Runegate\.exe|files/|copies/|manifest\.json\?)')" -eq 0 ] || fail "something else was fetched"
  [ "$(snapshot "$GAME")" = "$(snapshot "$BEFORE")" ] || fail "files changed"
  click_at 832 490
  wait_until 20 launcher_ended || fail "the launcher did not exit after PLAY"
  wait_until 20 test -s "$GAME/system/probe.txt" || fail "the game did not start"
  cmp -s "$GAME/Runegate.exe" "$exe" || fail "Runegate.exe changed"
}

# A game whose executable is not the built-in one, from a signed folder; then its Runegate.trust
# damaged (a line of junk, as a crash or a hand would leave it): the update is refused in red
# and nothing is fetched or written, and PLAY starts the executable that the manifest of the
# last completed run named.
road_damaged_trust() {
  local source="$road_dir/source" url="http://127.0.0.1:$port/renamed/"
  mkdir -p "$source/bin"
  cp "$game_exe" "$source/bin/game.exe"
  "$mkupdate" --launcher "$exe" --exe bin/game.exe --sign "$work/operator.key" "$source" "$work/www/renamed" >/dev/null ||
    fail "mkupdate failed"
  new_game "$url"
  write_ini "$url" "PublicKey=$public_key"$'\r\n'
  start_launcher
  await_play usable 90
  shows_no_error || fail "the first start ended in an error ($SHOT)"
  close_launcher
  cmp -s "$GAME/bin/game.exe" "$game_exe" || fail "the game was not installed"
  grep -q '"exe":"bin/game.exe"' "$GAME/Runegate.trust" || fail "the verified settings were not kept"

  printf 'junk\n' >>"$GAME/Runegate.trust"
  write_ini "$url"  # the key gone from the INI too: the record alone holds the folder
  local trust mark; trust=$(cat "$GAME/Runegate.trust"); mark=$(log_mark)
  unreachable_line
  start_launcher
  await_play usable 60
  shows_error || fail "no error in the status line ($SHOT)"
  says_unreachable "$SHOT" && fail "the status line says the server is unreachable, not the refusal ($SHOT)"
  [ "$(requested "$mark" '^/renamed/')" -eq 0 ] || fail "the update folder was asked for something"
  [ "$(cat "$GAME/Runegate.trust")" = "$trust" ] || fail "Runegate.trust changed"
  click_at 832 490
  wait_until 20 launcher_ended || fail "the launcher did not exit after PLAY"
  wait_until 20 test -s "$GAME/bin/probe.txt" || fail "PLAY did not start bin/game.exe"
  [ ! -e "$GAME/system/probe.txt" ] || fail "PLAY started the built-in executable"
}

# The game folder on a drive too small for the update (a tmpfs that holds the launcher and
# 1 MiB more; Wine asks the host for the free space of the volume under the folder): nothing
# is fetched, the status line is red and is not the unreachable one, PLAY usable.
road_no_room() {
  [ "$(id -u)" -eq 0 ] || skip "needs root to mount a small volume"
  unreachable_line
  GAME="$road_dir/game"
  mkdir -p "$GAME"
  local size=$(($(stat -c %s "$exe") / 1024 + 1024))
  mount -t tmpfs -o "size=${size}k" tmpfs "$GAME" || skip "can't mount a tmpfs here"
  trap 'stop_wine; umount -l "$GAME"' EXIT
  cp "$exe" "$GAME/Runegate.exe"
  write_ini "http://127.0.0.1:$port/main/"
  local free; free=$(df -B1 --output=avail "$GAME" | tail -1)
  [ "$free" -lt "$(du -sb "$work/source" | cut -f1)" ] || fail "the small volume holds the whole game ($free bytes free)"
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 60
  shows_error || fail "no error in the status line ($SHOT)"
  says_unreachable "$SHOT" && fail "the status line says the server is unreachable ($SHOT)"
  close_launcher
  [ "$(requested "$mark" '^/main/manifest\.json')" -ge 1 ] || fail "the manifest was not asked for"
  [ "$(requested "$mark" '^/main/(files|chunks|indexes)/')" -eq 0 ] || fail "game files were fetched"
  local extra; extra=$(find "$GAME" -type f ! -name Runegate.exe ! -name Runegate.ini ! -name Runegate.lock \
    ! -name Runegate.cache ! -name Runegate.log)
  [ -z "$extra" ] || fail "files appeared: $extra"
}

# ---------------------------------------------------------------------------------------
# Mirrors: UpdateUrl down (nothing listens there; then a server that answers 503 to
# everything), MirrorUrls naming nginx's copy of the folder. The run completes from the
# mirror: PLAY usable, no error, every file as published, each asked for once; and
# Runegate.log beside the launcher names the failed address and the completed run.
road_mirror() {
  local files; files=$(find "$work/source" -type f | wc -l)
  local mirror="http://127.0.0.1:$port/main/"
  local name down
  for name in down busy; do
    down="http://127.0.0.1:$offline_port/"
    [ "$name" = down ] || down="http://127.0.0.1:$busy_port/"
    new_game "$down" "$name"
    write_ini "$down" "MirrorUrls=$mirror"$'\r\n'
    local mark; mark=$(log_mark)
    start_launcher
    await_play usable 90
    shows_no_error || fail "$name: the status line shows an error ($SHOT)"
    close_launcher
    same_files || fail "$name: the game folder does not match the update"
    [ "$(requested "$mark" '^/main/manifest\.json.* 200 ')" -eq 1 ] || fail "$name: the mirror's manifest was not read once"
    fetched_once "$mark" || fail "$name: not one download per file from the mirror"
    if [ "$name" = busy ]; then
      [ "$(requested "$mark" '^/manifest\.json.* 503 ')" -ge 1 ] || fail "busy: the 503 server was not asked for the manifest"
    fi
    local log="$GAME/Runegate.log"
    [ -f "$log" ] || fail "$name: no Runegate.log beside the launcher"
    local line
    for line in "update address $down, mirror $mirror" \
      "manifest from $mirror" "Update complete - $files file(s) updated. Good luck, have fun! (run took "; do
      grep -qF "$line" "$log" || fail "$name: Runegate.log has no line with '$line' (see $log)"
    done
    # The failure's own words differ (a refused connection, a status): the address is in them.
    grep -F "address failed: " "$log" | grep -qF "${down}manifest.json" ||
      fail "$name: Runegate.log does not name the failed address $down (see $log)"
    stop_wine
  done
}

# An operator on Windows: mkupdate.exe under Wine on a game of real size (files above the pack
# threshold, hundreds of small files in bundles, names in other scripts), signed, with a mirror,
# the launcher and the news; the same input gives the native mkupdate's manifest. Runegate.exe
# syncs the folder; the game changes and the folder is rebuilt with --prune, and synced again;
# then the game is built into a second folder, which a new player syncs.
road_operator_windows() {
  cd "$road_dir" || fail "no road folder"
  python3 "$root/scripts/lib/make_game.py" game-source operator "$game_exe" || fail "make_game failed"
  cp "$exe" Runegate.exe && cp "$work/news.json" news.json
  op() { wine "$mkupdate_exe" "$@" 2>>mkupdate.log | tr -d '\r'; }
  local key; key=$(op keygen operator.key) || fail "mkupdate.exe keygen failed (mkupdate.log)"
  build() {  # FOLDER [more options]: the signed folder, served at /FOLDER/ (and /FOLDER-mirror/)
    op --launcher Runegate.exe --news news.json --sign operator.key --mirror "http://127.0.0.1:$port/$1-mirror/" \
      --server-name "E2E Realm" --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe \
      "${@:2}" game-source "$1" >>mkupdate.log || fail "mkupdate.exe $1 ${*:2} failed (mkupdate.log)"
    ln -sfn "$road_dir/$1" "$work/www/$1" && ln -sfn "$road_dir/$1" "$work/www/$1-mirror"
  }
  sync_from() {  # FOLDER: the game folder brought in line with it by Runegate.exe
    write_ini "http://127.0.0.1:$port/$1/" "PublicKey=$key"$'\r\n'
    start_launcher
    await_play usable 180
    shows_no_error || fail "syncing $1: the status line shows an error ($SHOT)"
    close_launcher
    same_files "$road_dir/game-source" || fail "syncing $1: the game folder does not match the update"
  }
  build op-update
  # The same input on both systems: packs, bundles and all.
  op --launcher Runegate.exe --news news.json --exe system/l2.exe game-source unsigned-win >>mkupdate.log ||
    fail "mkupdate.exe unsigned failed"
  "$mkupdate" --launcher Runegate.exe --news news.json --exe system/l2.exe game-source unsigned-native >>mkupdate.log 2>&1 ||
    fail "mkupdate unsigned failed"
  python3 - unsigned-win/manifest.json unsigned-native/manifest.json <<'EOF' || fail "mkupdate.exe and mkupdate wrote different manifests"
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
for m in (a, b):
    m.pop("generated", None)
assert a == b, "the manifests differ"
assert len(a["files"]) > 600, len(a["files"])
EOF
  local bundled; bundled=$(grep -o '"b":' op-update/manifest.json | wc -l)
  [ "$bundled" -ge 300 ] || fail "only $bundled files in bundles"
  [ -n "$(ls op-update/packs)" ] || fail "no packs written"

  new_game "http://127.0.0.1:$port/op-update/"
  sync_from op-update
  # The game changes: a big file in its middle, a small file gone, a file added.
  python3 - "game-source/textures/Élan Forest.utx" <<'EOF'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(12_000_000)
    f.write(b"a patch in the middle" * 100)
EOF
  rm "game-source/system/L10n/string_007.dat"
  printf 'new in this version' >"game-source/system/L10n/added.dat"
  build op-update --prune
  sync_from op-update
  build op-release
  new_game "http://127.0.0.1:$port/op-release/" second-game
  sync_from op-release
}

# ---------------------------------------------------------------------------------------
# What the player is told.

# beneath FILE OUT: the line beneath the status line of a screenshot, cut out.
beneath() { convert "$1" -crop 680x18+30+472 +repage "$2"; }

# Every way UpdateUrl can be wrong (a host name that doesn't resolve, a folder the server
# doesn't have, another scheme, no scheme, a port where nothing listens): the same status
# line, and beneath it what is wrong and what to do, one line for each cause (another scheme
# and none are one: an address Runegate can't use); Runegate.log holds the whole reason with
# the address. Each screenshot stays as <case>.png.
road_wrong_address() {
  unreachable_line
  local cases=(typo_host missing_folder ftp no_scheme closed_port)
  local -A urls=([typo_host]="http://no-such-host.invalid/main/" [missing_folder]="http://127.0.0.1:$port/missing/"
    [ftp]="ftp://127.0.0.1:$port/main/" [no_scheme]="127.0.0.1:$port/main/"
    [closed_port]="http://127.0.0.1:$offline_port/")
  local -A cause=([typo_host]=name [missing_folder]=404 [ftp]=scheme [no_scheme]=scheme [closed_port]=port)
  local name url other
  for name in "${cases[@]}"; do
    url=${urls[$name]}
    new_game "$url" "$name"
    start_launcher
    await_play usable 60
    cp "$SHOT" "$road_dir/$name.png"
    says_unreachable "$SHOT" || fail "$name: the status line is not the unreachable one ($SHOT)"
    beneath "$SHOT" "$road_dir/$name-beneath.png"
    close_launcher
    grep -F "Cannot reach the update server. You can still play." "$GAME/Runegate.log" |
      grep -qF "${url}manifest.json" || fail "$name: Runegate.log does not give the whole reason with the address"
    stop_wine
  done
  local differ
  for name in "${cases[@]}"; do
    for other in "${cases[@]}"; do
      [ "$name" \< "$other" ] || continue
      differ=$(compare -metric AE "$road_dir/$name-beneath.png" "$road_dir/$other-beneath.png" null: 2>&1)
      if [ "${cause[$name]}" = "${cause[$other]}" ]; then
        [ "$differ" = 0 ] || fail "the lines beneath the status line differ for $name and $other, one cause"
      else
        [ "$differ" != 0 ] || fail "the lines beneath the status line do not tell $name and $other apart"
      fi
    done
  done
}

# Settings that can't be used (a download limit with its unit, a mirror without a scheme):
# the update runs as without them, and Runegate.log names each once; the line beneath the
# status line names them too, and is empty once the INI file is right.
road_skipped_settings() {
  needs_synced
  copy_game "$work/synced"
  write_ini "http://127.0.0.1:$port/main/" "DownloadLimit=2 MB/s"$'\r\n'"MirrorUrls=mirror.example.org/update/"$'\r\n'
  start_launcher
  await_play usable 60
  shows_no_error || fail "the status line shows an error ($SHOT)"
  cp "$SHOT" "$road_dir/skipped.png"
  beneath "$SHOT" "$road_dir/skipped-beneath.png"
  close_launcher
  local log="$GAME/Runegate.log" line
  for line in "DownloadLimit=2 MB/s in Runegate.ini: no limit until it is in KB/s (2048 for 2 MB/s)." \
    "Mirror mirror.example.org/update/ in Runegate.ini skipped: it needs http:// or https://."; do
    [ "$(grep -cF "$line" "$log")" -eq 1 ] || fail "Runegate.log does not name '$line' once (see $log)"
  done
  grep -qF "update address http://127.0.0.1:$port/main/, no mirrors named" "$log" || fail "a skipped mirror was named"
  stop_wine

  write_ini "http://127.0.0.1:$port/main/"
  start_launcher
  await_play usable 60
  beneath "$SHOT" "$road_dir/right-beneath.png"
  close_launcher
  [ "$(compare -metric AE "$road_dir/skipped-beneath.png" "$road_dir/right-beneath.png" null: 2>&1)" != 0 ] ||
    fail "nothing beneath the status line names the skipped settings"
}

# Files that left the game leave the folder: the launcher removes those it placed, with the
# folders they leave empty, keeps the one the player edited, and counts the removed ones in its
# outcome line.
road_removed_files() {
  needs_synced
  copy_game "$work/synced"
  local source="$road_dir/source" log="$GAME/Runegate.log"
  cp -a "$work/source" "$source"
  build() {
    "$mkupdate" --launcher "$exe" --news "$work/news.json" --server-name "E2E Realm" \
      --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe "$@" \
      "$source" "$work/www/removed" >/dev/null || fail "mkupdate $* failed"
  }
  build
  rm -r "$source/deep" "$source/sounds/S_00.uax" "$source/system/l2.ini"
  build --prune
  [ ! -e "$work/www/removed/files/sounds/S_00.uax.gz" ] || fail "--prune kept the copy of a file that left"
  printf 'the player likes it so\r\n' >"$GAME/system/l2.ini"
  write_ini "http://127.0.0.1:$port/removed/"
  start_launcher
  await_play usable 60
  shows_no_error || fail "the status line shows an error ($SHOT)"
  cp "$SHOT" "$road_dir/removed.png"
  close_launcher
  [ ! -e "$GAME/deep" ] || fail "deep/ is left: $(find "$GAME/deep" | head -3)"
  [ ! -e "$GAME/sounds/S_00.uax" ] || fail "sounds/S_00.uax is left"
  [ -d "$GAME/sounds" ] || fail "sounds/ went with the file that left"
  [ "$(cat "$GAME/system/l2.ini")" = $'the player likes it so\r' ] || fail "the player's system/l2.ini was not kept"
  same_files "$source" || fail "the game folder does not match the update"
  grep -qF "removed deep/a/b/c/d/e/leaf.dat, which left the game" "$log" || fail "Runegate.log names no removal"
  grep -qF "kept system/l2.ini, which left the game: changed since" "$log" || fail "Runegate.log names no kept file"
  grep -qF "Update complete - 2 file(s) removed. Good luck, have fun!" "$log" || fail "the outcome counts no removal"
}

# The next version published ahead of its release (mkupdate --next): once the game is up to
# date, the launcher fetches what it adds into Runegate.next while PLAY is usable and says so
# beneath the status line; PLAY ends that for now and the next start goes on; the game files
# are not touched. On release the launcher takes every staged file and fetches none.
# Screenshots: preparing.png and prepared.png (with the line beneath the status cut out as
# *-beneath.png), released.png.
road_next_version() {
  needs_synced
  local next="$work/source-next" staged
  rm -rf "$next" && cp -a "$work/source" "$next"
  head -c $((6 << 20)) /dev/urandom >"$next/system/next-content.dat"
  printf 'changed for the next version\r\n' >>"$next/system/l2.ini"
  next_publish() {  # SOURCE FOLDER [more options]
    "$mkupdate" --launcher "$exe" --news "$work/news.json" --server-name "E2E Realm" \
      --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe "${@:3}" "$1" "$work/www/$2" \
      >/dev/null || fail "mkupdate failed for $2"
  }
  rm -rf "$work/www/next-live" "$work/www/next-coming"
  next_publish "$next" next-coming
  # The next folder through nginx's slowed-down port, so that the preparing can be seen.
  next_publish "$work/source" next-live --next "http://127.0.0.1:$slow_port/next-coming/"
  copy_game "$work/synced"
  write_ini "http://127.0.0.1:$port/next-live/"
  local before; before="$(snapshot "$GAME" | grep -v -e Runegate.cache -e Runegate.next)"

  start_launcher
  await_play usable 60
  shows_no_error || fail "the status line shows an error ($SHOT)"
  # A megabyte of the big new file in: the percentage has moved.
  arrived() { [ "$(find "$GAME/Runegate.next/system" -name 'next-content.dat*' -size +1M 2>/dev/null | wc -l)" -gt 0 ]; }
  wait_until 30 arrived || fail "no pre-download under way"
  snap
  cp "$SHOT" "$road_dir/preparing.png"
  beneath "$SHOT" "$road_dir/preparing-beneath.png"
  # PLAY ends it for now: the game starts at once.
  click_at 832 490
  wait_until 20 launcher_ended || fail "the launcher did not exit after PLAY while preparing"
  wait_until 20 test -s "$GAME/system/probe.txt" || fail "the game did not start while preparing"
  rm -f "$GAME/system/probe.txt"
  [ "$(snapshot "$GAME" | grep -v -e Runegate.cache -e Runegate.next)" = "$before" ] || fail "game files changed"

  # The next start goes on and finishes it.
  start_launcher
  await_play usable 60
  wait_until 60 grep -qF "the next update is prepared in Runegate.next" "$GAME/Runegate.log" ||
    fail "the next update was not prepared (see $GAME/Runegate.log)"
  # The line that says it is ready reaches past where the percentage ends.
  ready_shown() { snap && [ "$(convert "$SHOT" -crop 300x18+330+472 +repage -threshold 50% -format '%[fx:mean*w*h]' info:)" != 0 ]; }
  wait_until 20 ready_shown || fail "the line beneath the status does not say the next update is ready ($SHOT)"
  cp "$SHOT" "$road_dir/prepared.png"
  beneath "$SHOT" "$road_dir/prepared-beneath.png"
  close_launcher
  [ "$(snapshot "$GAME" | grep -v -e Runegate.cache -e Runegate.next)" = "$before" ] || fail "game files changed"
  for staged in system/next-content.dat system/l2.ini; do
    cmp -s "$next/$staged" "$GAME/Runegate.next/$staged" || fail "Runegate.next/$staged is not the next version's"
  done
  [ "$(compare -metric AE "$road_dir/preparing-beneath.png" "$road_dir/prepared-beneath.png" null: 2>&1)" != 0 ] ||
    fail "the line beneath the status line did not change once the next update was prepared"

  # Release day: the next version becomes the current one.
  next_publish "$next" next-live
  local mark; mark=$(log_mark)
  start_launcher
  await_play usable 60
  shows_no_error || fail "the status line shows an error after the release ($SHOT)"
  cp "$SHOT" "$road_dir/released.png"
  close_launcher
  same_files "$next" || fail "the game folder does not match the released version"
  [ "$(requested "$mark" '^/next-live/(files|bundles|packs|copies)/')" -eq 0 ] ||
    fail "files fetched at release: $(log_since "$mark" | grep -E '/(files|bundles|packs|copies)/' | head -3)"
  [ ! -e "$GAME/Runegate.next" ] || fail "Runegate.next is left after a release that names no next version"
}

# A self-update to a build that fails at start (it exits at once, hangs without a window, or
# crashes): the launcher that was started puts itself back, stays running and updates the
# game; the line beneath the outcome says so, Runegate.log says why, and the next start
# leaves that build alone. Each outcome stays as <kind>.png, its line beneath as <kind>-beneath.png,
# the whole screen as <kind>-screen.png. Then the previous build offered again (rollback_to_older).
road_rollback() {
  local kind reason mark hash
  for kind in "${broken_builds[@]}"; do
    new_game "http://127.0.0.1:$port/broken_$kind/" "$kind"
    mark=$(log_mark)
    start_launcher
    await_play usable 150
    cp "$SHOT" "$road_dir/$kind.png"
    beneath "$SHOT" "$road_dir/$kind-beneath.png"
    import -window root "$road_dir/$kind-screen.png"  # the whole screen: no other window left over
    launcher_ended && fail "$kind: the launcher that was started has ended"
    cmp -s "$GAME/Runegate.exe" "$exe" || fail "$kind: Runegate.exe is not the launcher that was started"
    same_files || fail "$kind: the game was not updated"
    # Wine, like Windows, won't remove a running program's file: no Runegate.exe.new, no refused build running.
    (cd "$GAME" && ! ls Runegate.old Runegate.exe.new 2>/dev/null | grep -q .) ||
      fail "$kind: left behind: $(cd "$GAME" && ls Runegate.old Runegate.exe.new 2>/dev/null)"
    hash="$(sha256sum "$(broken_exe "$kind")" | cut -c1-64)"
    [ "$(tr -d '\r\n' <"$GAME/Runegate.refused")" = "$hash" ] || fail "$kind: Runegate.refused does not name the build"
    case "$kind" in
      exits) reason="ended with exit code 3 before its window was up" ;;
      hangs) reason="showed no working window within 30 s and was ended" ;;
      # The system's code: 0xC0000005 on Windows; Wine's debugger ends a crashed program with 0.
      crashes) reason="ended with exit code (0|0xC0000005) before its window was up" ;;
    esac
    grep -qE "self-update: the new launcher $reason; putting this one back" "$GAME/Runegate.log" ||
      fail "$kind: Runegate.log does not say '$reason'"
    # By its copy's address, like every file of the update folder.
    [ "$(requested "$mark" "^/broken_$kind/copies/${hash:0:2}/$hash ")" -eq 1 ] || fail "$kind: the build was not fetched once"
    close_launcher
    stop_wine

    mark=$(log_mark)
    start_launcher
    await_play usable 60
    cp "$SHOT" "$road_dir/$kind-next.png"
    [ "$(requested "$mark" "^/broken_$kind/copies/${hash:0:2}/$hash ")" -eq 0 ] || fail "$kind: the next start fetched the build again"
    grep -qF "failed to start here before; this one stays" "$GAME/Runegate.log" ||
      fail "$kind: Runegate.log does not say why the build was left alone"
    close_launcher
    stop_wine
  done
  compare_beneath() { [ "$(compare -metric AE "$road_dir/$1-beneath.png" "$road_dir/$2-beneath.png" null: 2>&1)" = 0 ]; }
  compare_beneath exits hangs && compare_beneath exits crashes || fail "the lines beneath the outcomes differ"
  rollback_to_older
}

# The operator rolls a broken build back by offering the previous one, built before the sign of
# life: it sets no event, and is taken once its window is up. Its screen stays as older-screen.png.
rollback_to_older() {
  older_window() { xdotool search --onlyvisible --name '^Older Runegate$' 2>/dev/null | head -1 | grep -q .; }
  new_game "http://127.0.0.1:$port/older/" older
  start_launcher
  wait_until 60 launcher_ended || fail "older: the launcher that was started did not hand over to the older build"
  wait_until 30 older_window || fail "older: no window of the older build"
  no_window || fail "older: the launcher's own window is still up"
  import -window root "$road_dir/older-screen.png"
  cmp -s "$GAME/Runegate.exe" "$older_exe" || fail "older: Runegate.exe is not the older build"
  [ ! -e "$GAME/Runegate.refused" ] || fail "older: the older build was refused"
  grep -qF "self-update: the new launcher shows its window and takes input, but sets no event" "$GAME/Runegate.log" &&
    grep -qF "self-update: the new launcher is up; this one closes" "$GAME/Runegate.log" ||
    fail "older: Runegate.log does not say the older build was taken by its window"
  stop_wine
}

# ---------------------------------------------------------------------------------------

passed=0
failed=0
for road in "${roads[@]}"; do
  road_dir="$work/$road"
  mkdir -p "$road_dir"
  started=$SECONDS
  (road_"$road") >"$road_dir/road.log" 2>&1
  outcome=$?
  if [ "$outcome" -eq 0 ]; then
    echo "e2e $road: PASS ($((SECONDS - started)) s)"
    passed=$((passed + 1))
  elif [ "$outcome" -eq 3 ]; then
    echo "e2e $road: SKIP: $(tail -1 "$road_dir/road.log")"
  else
    echo "e2e $road: FAIL: $(tail -1 "$road_dir/road.log") ($((SECONDS - started)) s)"
    failed=$((failed + 1))
  fi
  stop_wine
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
