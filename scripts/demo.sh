#!/usr/bin/env bash
# The launcher at work, in one command: installs what is missing, builds Runegate.exe and
# mkupdate, makes a demo game folder of about three hundred files and its update folder,
# serves that with nginx on 127.0.0.1 (slowed down, so that the bars can be watched), and
# starts Runegate.exe under Wine in an empty game folder that holds only the launcher and
# its INI file. The server offers a newer launcher build, so the run begins with a
# self-update and a restart; then the check, the downloads, the news, the server lights
# (the login server answers, the game server doesn't) and PLAY.
#
# With $DISPLAY set the window opens on your screen and the demo ends when you close it
# (PLAY starts a stand-in for the game that only writes down how it was started).
# Without, it runs on a virtual screen and ends by itself once the launcher has settled.
# Either way screenshots are saved to build/demo/screenshots/ every second or so from the
# first window until the launcher has settled (90 s at most). The first window of a new
# Wine prefix can take minutes; the demo waits up to 5 for it.
#
# usage: bash scripts/demo.sh
# RUNEGATE_JOBS=N builds with N jobs (default: this machine's cores, as scripts/test.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/lib/wait.sh
source scripts/lib/ports.sh
source scripts/lib/xvfb.sh
source scripts/lib/wine.sh
source scripts/lib/nginx.sh
source scripts/lib/screen.sh

demo="$root/build/demo"
shots="$demo/screenshots"
jobs="${RUNEGATE_JOBS:-$(nproc)}"
first_window_seconds=300  # a new prefix's first program: Wine's services, fonts, the window
gap_seconds=30            # the self-update's restart: the old window gone, the new one not yet up
shot_seconds=90           # from the first window until the launcher has settled

say() { echo "demo: $*"; }

bash scripts/setup.sh

# --- Build: the launcher and the stand-in game (Windows), mkupdate (Linux).
mkdir -p build
build_log="$root/build/demo-build.log"
say "building Runegate.exe and mkupdate with $jobs jobs (log: $build_log)"
if ! { cmake --preset windows && cmake --build --preset windows -j "$jobs" --target Runegate launcher_probe &&
       cmake --preset native && cmake --build --preset native -j "$jobs" --target mkupdate; } >"$build_log" 2>&1; then
  tail -40 "$build_log"
  say "the build failed"
  exit 1
fi
exe="$root/build/windows/cmd/Runegate/Runegate.exe"
game_stand_in="$root/build/windows/tests/launcher_probe.exe"
mkupdate="$root/build/native/tools/mkupdate/mkupdate"

# --- Everything the demo makes lives in build/demo, made anew each time.
rm -rf "$demo"
mkdir -p "$demo/offered" "$shots"
XVFB_PID="" NGINX_PID=""
cleanup() {
  stop_wine
  stop_nginx
  stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "making the game folder and its update folder"
python3 scripts/lib/make_game.py "$demo/source" demo "$game_stand_in"

# The newer launcher on offer: the same program with a few bytes after its end, which
# changes its hash and leaves it a valid executable.
cp "$exe" "$demo/offered/Runegate.exe"
printf 'Runegate demo build %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >>"$demo/offered/Runegate.exe"

cat >"$demo/news.json" <<'EOF'
[
  {"date": "12 Dec", "title": "The winter siege begins",
   "text": "Snow falls on the northern gate. Hold the walls for three nights and claim the frost-rune cloak."},
  {"date": "05 Dec", "title": "Server maintenance finished",
   "text": "The login server moved to new hardware. Thank you for your patience & loyalty."},
  {"date": "28 Nov", "title": "Clan hall auctions",
   "text": "Bids for the halls of Gludin and Dion open on Friday at the town squares."},
  {"date": "20 Nov", "title": "A fourth item", "text": "The window shows the first three."}
]
EOF

{ read -r port; read -r offline_port; } < <(free_ports 2)
# The login server's light shows nginx's own port (it answers); nothing listens on the
# game server's.
"$mkupdate" --launcher "$demo/offered/Runegate.exe" --news "$demo/news.json" \
  --server-name "Silverfall" --website "https://www.example.org/" --register "https://www.example.org/register" \
  --login "127.0.0.1:$port" --game "127.0.0.1:$offline_port" --exe system/l2.exe \
  "$demo/source" "$demo/update"

# About 2 MB/s for the game files, 512 KB/s for the launcher: seconds of moving bars each.
start_nginx "$demo/nginx" "$demo/update" "$port" \
  'limit_rate 2m; location = /Runegate.exe { limit_rate 512k; }'
say "serving $demo/update at http://127.0.0.1:$port/"

# --- The player's game folder: the launcher and an INI file with the update address.
game="$demo/game"
mkdir -p "$game"
cp "$exe" "$game/Runegate.exe"
cat >"$game/Runegate.ini" <<EOF
[Runegate]
; Address of the folder where you uploaded the output of Runeforge
; (the folder that contains manifest.json). Example:
; UpdateUrl=https://www.example.com/update/
UpdateUrl=http://127.0.0.1:$port/

; Optional - normally these come from the server (builder.ini) automatically.
Website=
Register=
LoginServer=
GameServer=
EOF

# --- The screen and Wine.
on_own_screen=0
if [ -n "${DISPLAY:-}" ]; then
  on_own_screen=1
  say "the launcher opens on your display $DISPLAY"
else
  start_xvfb
  say "no display: running on a virtual screen ($DISPLAY)"
fi
use_wine_prefix "$root/build/demo-wineprefix"
if [ ! -f "$WINEPREFIX/.runegate-ready" ]; then
  say "preparing a Wine prefix (the first time only; about a minute)"
fi
make_wine_prefix

say "starting Runegate.exe in $game"
(cd "$game" && exec wine Runegate.exe) >"$demo/wine.log" 2>&1 &
wine_pid=$!
launched=$SECONDS

window_gone() { ! launcher_window >/dev/null; }

# wait_for_first_window: true once a launcher window shows; false after first_window_seconds,
# or gap_seconds after Runegate.exe has ended without one (a launcher it started in its place
# may still show its window). Sets exited_after to the seconds until that end, if it came.
exited_after=""
wait_for_first_window() {
  local deadline=$((SECONDS + first_window_seconds))
  until launcher_window >/dev/null; do
    if [ -z "$exited_after" ] && ! kill -0 "$wine_pid" 2>/dev/null; then
      exited_after=$((SECONDS - launched))
      [ $((SECONDS + gap_seconds)) -ge "$deadline" ] || deadline=$((SECONDS + gap_seconds))
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Whether the launcher has settled: PLAY usable, both server lights lit (the first probe
# runs before the manifest has named the servers, the next one 20 s later), and the window
# the same as in the screenshot before.
settled() {
  [ "$(play_look "$1")" = usable ] && [ "$(light "$1" login)" != grey ] && [ "$(light "$1" game)" != grey ] &&
    [ "$(identify -format '%#' "$1")" = "$(identify -format '%#' "$2")" ]
}

count=0
previous=""
final=""
ended=""  # why the screenshots stopped short of a settled launcher
if ! wait_for_first_window; then
  shot "$shots/no-window.png" || true
  if [ -z "$exited_after" ]; then
    ended="no launcher window appeared within ${first_window_seconds}s of the start"
  else
    ended="Runegate.exe ended ${exited_after}s after the start and no launcher window appeared (waited $((SECONDS - launched))s)"
  fi
else
  say "the first window appeared $((SECONDS - launched))s after the start"
  start=$SECONDS
  window_seen=$SECONDS
  while :; do
    if [ $((SECONDS - start)) -ge "$shot_seconds" ]; then
      ended="the launcher did not settle within ${shot_seconds}s of its first window (PLAY usable, both server lights lit)"
      break
    fi
    sleep 0.5
    if ! launcher_window >/dev/null; then
      # A second or two between the old launcher's exit and the new one's window; for
      # longer only when the launcher has ended.
      if [ $((SECONDS - window_seen)) -ge "$gap_seconds" ]; then
        ended="the launcher's window closed $((window_seen - start))s after the first one appeared and none came back within ${gap_seconds}s"
        break
      fi
      continue
    fi
    window_seen=$SECONDS
    count=$((count + 1))
    file="$shots/$(printf '%03d' "$count")-$(printf '%02d' $((SECONDS - start)))s.png"
    shot "$file" || continue
    if [ -n "$previous" ] && settled "$file" "$previous"; then
      final="$file"
      break
    fi
    previous="$file"
  done
fi

[ -z "$final" ] || cp "$final" "$shots/final.png"
if [ "$on_own_screen" = 1 ] && [ "$count" -gt 0 ]; then
  # On your screen the window is yours: closing it early, or covering it, is no failure.
  [ -z "$ended" ] || say "screenshots stopped: $ended"
  ended=""
  say "screenshots saved; close the launcher window (or press PLAY) to end the demo"
  wineserver -w || true
elif [ -n "$final" ]; then
  click_at 933 22 || true  # the close button
  wait_until 20 window_gone || say "the close button did not close the window"
fi
stop_wine

# --- What happened, from the server's log and the files on disk.
# A game file comes on its own (files/<path>.gz) or with others in a bundle (bundles/):
# counted once each, by the way it came.
read -r alone bundled bundle_requests < <(python3 - "$demo/update/manifest.json" "$demo/nginx/access.log" <<'PY'
import json, sys, urllib.parse
manifest = json.load(open(sys.argv[1]))
bundles = manifest.get("bundles") or []
alone, wanted_bundles, requests = set(), set(), 0
for line in open(sys.argv[2]):
    uri, status = line.split(" ")[:2]
    path = urllib.parse.unquote(uri.split("?")[0])
    if path.startswith("/files/") and path.endswith(".gz") and status == "200":
        alone.add(path[len("/files/"):-len(".gz")])
    elif path.startswith("/bundles/") and status in ("200", "206"):
        wanted_bundles.add(path.rsplit("/", 1)[-1])
        requests += 1
bundled = sum(1 for f in manifest["files"] if f["p"] not in alone and isinstance(f.get("b"), int)
              and 0 <= f["b"] < len(bundles) and bundles[f["b"]] in wanted_bundles)
print(len(alone), bundled, requests)
PY
)
say "$((alone + bundled)) game files downloaded of $(find "$demo/source" -type f | wc -l) in the update: $alone on their own, $bundled from bundles (requests to bundles/: $bundle_requests)"
if [ -f "$game/Runegate.log" ]; then
  say "the launcher's last line: $(tail -1 "$game/Runegate.log" | cut -d' ' -f3-)"
fi
if cmp -s "$game/Runegate.exe" "$demo/offered/Runegate.exe"; then
  say "the launcher replaced itself with the offered build"
fi
mismatched="$(cd "$demo/source" && find . -type f -print0 | xargs -0 -I{} sh -c 'cmp -s "$1" "$2/$1" || echo "$1"' _ {} "$game" | wc -l)"
say "$mismatched game files differ from the server's"
if [ -f "$game/system/probe.txt" ]; then
  say "PLAY started the game in $(sed -n 3p "$game/system/probe.txt")"
fi
say "screenshots: $(find "$shots" -name '*.png' | wc -l) in $shots"
if [ -n "$ended" ]; then
  say "FAILED: $ended"
  [ -z "$previous" ] || say "the last screenshot: $previous"
  [ ! -f "$shots/no-window.png" ] || say "the whole screen at the end: $shots/no-window.png"
  say "logs: Wine's output $demo/wine.log; the launcher's $game/Runegate.log$([ -f "$game/Runegate.log" ] || echo ' (not written)'); the server's $demo/nginx/access.log"
  exit 1
fi
