#!/usr/bin/env bash
# Runs the real Runegate.exe under Wine on a virtual screen, against a small update server on
# 127.0.0.1, drives it with the mouse like a player and takes screenshots of its states:
#   01-connecting      the manifest is held back: "Connecting to update server..."
#   02-downloading     three files trickle in: status, file name, file and total bars
#   03-updated         the run has ended: files updated, full bar, news, server lights
#   04-up-to-date      started again: nothing to do
#   05-hover-play      the pointer on PLAY
#   06-pressed-play    the button held down on PLAY (released elsewhere: no click)
#   07-dragged         the window dragged by its background (whole screen)
#   08-error           no update server: the status line in red
# and checks on the way that a click on the close button ends the program, that a drag
# moves the window, and that a press released elsewhere starts nothing.
#
# usage: scripts/screenshots.sh [Runegate.exe] [output folder, build/screenshots by default]
# needs: wine, xvfb, xdotool, imagemagick, fonts-texgyre, fonts-dejavu-core, python3
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
exe="$(realpath "${1:-$root/build/windows/cmd/Runegate/Runegate.exe}")"
out="$(realpath -m "${2:-$root/build/screenshots}")"
[ -f "$exe" ] || { echo "screenshots: no $exe (build the Runegate target first)" >&2; exit 1; }
mkdir -p "$out"

source "$root/scripts/lib/wait.sh"
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/wine.sh"

work="$(mktemp -d)"
# A prefix of its own, kept between runs (creating one takes a while), with the design's fonts
# mapped to free look-alikes: Wine has neither face the program asks for.
use_wine_prefix "${RUNEGATE_SHOTS_PREFIX:-$root/build/screenshots-wineprefix}"

XVFB_PID="" server_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_wine
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
make_wine_prefix

# --- The update folder and its server.
python3 - "$work/update" <<'EOF'
import gzip, hashlib, json, os, random, sys
folder = sys.argv[1]
rng = random.Random(1)
files = []
for path, size in [("system/l2.exe", 700_000), ("system/Interface.u", 2_600_000), ("maps/22_22.unr", 1_500_000)]:
    data = bytes(rng.getrandbits(8) for _ in range(size))
    gz = os.path.join(folder, "files", path + ".gz")
    os.makedirs(os.path.dirname(gz), exist_ok=True)
    with open(gz, "wb") as f:
        f.write(gzip.compress(data, 6, mtime=0))
    files.append({"p": path, "s": size, "h": hashlib.sha256(data).hexdigest(), "z": os.path.getsize(gz)})
settings = {"serverName": "Kestrana", "website": "https://example.org/", "register": "https://example.org/register",
            "news": "news.json", "login": "127.0.0.1:LOGIN_PORT", "game": "127.0.0.1:1", "exe": "system/l2.exe"}
with open(os.path.join(folder, "manifest.json"), "w") as f:
    json.dump({"generated": "2026-12-01T10:00:00Z", "settings": settings, "files": files}, f)
news = [
    {"date": "12 Dec", "title": "The winter siege begins",
     "text": "Snow falls on the northern gate. Hold the walls for three nights and claim the frost-rune cloak."},
    {"date": "05 Dec", "title": "Server maintenance finished",
     "text": "The login server moved to new hardware. Thank you for your patience & loyalty."},
    {"date": "28 Nov", "title": "Clan hall auctions",
     "text": "Bids for the halls of Gludin and Dion open on Friday at the town squares."},
    {"date": "20 Nov", "title": "A fourth item that is not shown", "text": "Only three fit the panel."},
]
with open(os.path.join(folder, "news.json"), "w") as f:
    json.dump(news, f)
EOF

cat > "$work/server.py" <<'EOF'
# Serves the update folder on 127.0.0.1. Holds the manifest back while the file "hold" exists,
# sends game files slowly so that the progress bars can be seen, and counts finished files.
import http.server, os, sys, time
folder, state = sys.argv[1], sys.argv[2]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = os.path.join(folder, self.path.split("?")[0].lstrip("/"))
        if self.path.startswith("/manifest.json"):
            while os.path.exists(os.path.join(state, "hold")):
                time.sleep(0.1)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        slow = self.path.startswith("/files/")
        for i in range(0, len(data), 16384):
            self.wfile.write(data[i:i + 16384])
            if slow:
                time.sleep(0.04)  # about 400 KB/s
        if slow:
            open(os.path.join(state, "done"), "a").write(self.path + "\n")

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(os.path.join(state, "port"), "w").write(str(server.server_address[1]))
server.serve_forever()
EOF
mkdir -p "$work/state"
touch "$work/state/hold"
python3 "$work/server.py" "$work/update" "$work/state" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/state/port" ] && break; sleep 0.1; done
port="$(cat "$work/state/port")"
sed -i "s/LOGIN_PORT/$port/" "$work/update/manifest.json"  # "Online": the server itself

# --- The game folder: the launcher and its INI.
game="$work/game"
mkdir -p "$game"
cp "$exe" "$game/Runegate.exe"
# The server lights from the first probe on: the update server's own port answers ("Online"),
# port 1 refuses ("Offline").
write_ini() {
  printf '[Runegate]\nUpdateUrl=%s\nLoginServer=127.0.0.1:%s\nGameServer=127.0.0.1:1\n' "$1" "$port" \
    > "$game/Runegate.ini"
}

# Window position: centred on the 1280 x 800 screen until dragged.
wx=160 wy=120

start_app() {
  (cd "$game" && exec wine Runegate.exe) >/dev/null 2>&1 &
  app_pid=$!
  xdotool search --sync --name "Kestrana Updater" >/dev/null
  sleep 1
}

shot() {  # name [whole]
  if [ "${2:-}" = whole ]; then
    import -window root "$out/$1.png"
  else
    import -window root -crop "960x560+$wx+$wy" +repage "$out/$1.png"
  fi
  echo "screenshots: $out/$1.png"
}

# Clicks the close button and waits until the program has ended.
close_app() {
  xdotool mousemove $((wx + 933)) $((wy + 22)) click 1
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then echo "screenshots: close button did not end the program" >&2; exit 1; fi
  app_pid=""
  wineserver -w
}

files_done() { [ -f "$work/state/done" ] && wc -l < "$work/state/done" || echo 0; }

# 1: connecting, while the server holds the manifest back.
write_ini "http://127.0.0.1:$port/"
start_app
xdotool mousemove 5 5
shot 01-connecting
rm "$work/state/hold"

# 2: downloading, once the first file is in and the second is on its way.
for _ in $(seq 300); do [ "$(files_done)" -ge 1 ] && break; sleep 0.1; done
sleep 3.5
shot 02-downloading

# 3: the run has ended.
for _ in $(seq 600); do [ "$(files_done)" -ge 3 ] && break; sleep 0.1; done
sleep 2
shot 03-updated
close_app

# 4-7: started again with everything in place.
start_app
sleep 2
shot 04-up-to-date
xdotool mousemove $((wx + 832)) $((wy + 490))
sleep 0.5
shot 05-hover-play
xdotool mousedown 1
sleep 0.5
shot 06-pressed-play
xdotool mousemove $((wx + 300)) $((wy + 150))
sleep 0.3
xdotool mouseup 1
sleep 0.5
kill -0 "$app_pid" || { echo "screenshots: PLAY released elsewhere started the game" >&2; exit 1; }

# Drag by the background: press on the sky, move, release.
xdotool mousemove $((wx + 480)) $((wy + 150)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((wx + 480 + 20 * step)) $((wy + 150 + 10 * step))
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
window="$(xdotool search --name "Kestrana Updater" | head -1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
if [ "$X" -ne $((wx + 120)) ] || [ "$Y" -ne $((wy + 60)) ]; then
  echo "screenshots: window at $X,$Y after the drag, expected $((wx + 120)),$((wy + 60))" >&2
  exit 1
fi
wx=$X wy=$Y
xdotool mousemove 5 5
sleep 0.5
shot 07-dragged whole
close_app
wx=160 wy=120

# 8: no update server at that address.
write_ini "http://127.0.0.1:1/"
start_app
sleep 3
shot 08-error
close_app
