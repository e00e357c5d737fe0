#!/usr/bin/env bash
# Checks that the folders keep the architecture they show:
#  - cmd/Runegate/app/ (what the launcher does) never includes a header of cmd/Runegate/window/;
#  - a Windows system header appears only in the files that talk to Windows (the list below);
#    none of them is in app/, which reaches the window only through launcher.window's calls
#    and the changes it posts (ui_state.h);
#  - the rooms of core/ stand on each other in one order (the list below): none includes a
#    room above it, so the documents, paths, JSON, cache and hashing code stands below the engine;
#  - so do the engine's own rooms: the log, transport and placing stand below the ways of
#    fetching a file and the check, those below the run, and only api/ (Engine) includes the run;
#    nothing outside the engine but its tests includes the run;
#  - Windows headers are followed through includes: a file off the list may not reach one
#    through a header of ours either;
#  - no thread_local in the product's code: MinGW's static runtime may free a thread's
#    storage before it runs the destructors of its thread_local objects (a crash at thread exit).
# Prints each offending line and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The files that may include Windows headers, as shell patterns over tracked paths.
windows_files=(
  'cmd/Runegate/win32/*'             # the Windows bindings
  'cmd/Runegate/window/*'            # the window and its pixels
  'cmd/Runegate/main.cpp'            # start-up and the message loop
  'cmd/Runegate/res/*.rc'            # the resource script
  'core/platform/*_windows.cpp'      # the engine's one file per platform service
  'core/platform/*_winhttp.cpp'
  'core/platform/*_bcrypt.cpp'
  'core/platform/*_bcrypt.h'         # what the BCrypt files share
  'tools/mkupdate/utf8_paths.cpp'    # mkupdate.exe's arguments and paths as UTF-8
  'tests/launcher/*'                 # the launcher's tests (Windows only)
  'tests/e2e/hold_file.cpp'          # holds a game file open the Windows way
  'tests/support/socket.cpp'         # sockets for the scripted server on either system
  'tests/core/engine/fetch/download_test.cpp'     # a file held open by another handle
  'tests/core/engine/run/removal_test.cpp'        # a file that left the game held open
  'tests/core/platform/folder_lock_test.cpp'  # a lock held by another process
  'tests/tools/*_windows.cpp'        # the tools started the Windows way under Wine
)
windows_header='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|windowsx|winhttp|winsock2|ws2tcpip|shellapi|bcrypt|wincrypt|winternl|winioctl|shlobj|shlwapi|commctrl|objbase|winuser|wingdi|winbase|winreg|winerror|ntstatus|tlhelp32|psapi|io|direct)\.h>'

allowed() {
  local pattern
  for pattern in "${windows_files[@]}"; do
    # shellcheck disable=SC2053  # a pattern, matched on purpose
    [[ "$1" == $pattern ]] && return 0
  done
  return 1
}

# Each room of core/ and the rooms it may include besides its own.
declare -A core_rooms=(
  [platform]=''
  [ini]='platform'
  [json]='platform'
  [hashing]='platform'
  [paths]='platform'
  [cache]='platform json hashing'
  [documents]='platform json'
  [store]='platform'
  [signing]='platform documents'
  [engine]='platform ini json hashing paths cache documents store signing'
)

# Each room of core/engine/ and the engine rooms it may include besides its own.
declare -A engine_rooms=(
  [progress]=''
  [log]=''
  [transport]='log'
  [placing]=''
  [check]='placing progress'
  [fetch]='transport placing log'
  [documents]='transport log'
  [run]='fetch check placing transport log progress'
  [api]='run fetch check placing documents transport log progress'
)

status=0

# check_rooms BASE ROOMS: every folder of BASE is a room named in the array ROOMS, and its files
# include no room of BASE but its own and those ROOMS allows it; a file at BASE's top is
# allowed only when a third argument says so.
check_rooms() {
  local base="$1" top_files="${3:-}" room path hit included
  local -n allowed_for="$2"
  for path in $(git ls-files --others --exclude-standard --cached "$base"); do
    room="${path#"$base"/}"
    if [ "$room" = "${room%%/*}" ]; then
      [ -n "$top_files" ] && continue  # core/version.h, core/CMakeLists.txt
      echo "layout: $path lies outside the rooms of $base/ (put it in the room of its job)" >&2
      status=1
    elif [ -z "${allowed_for[${room%%/*}]+set}" ]; then
      echo "layout: $base/${room%%/*}/ is not a known room (add it to $2 with what it may include)" >&2
      status=1
    fi
  done
  while IFS= read -r hit; do
    path="${hit%%:*}"
    room="${path#"$base"/}"
    [ "$room" != "${room%%/*}" ] || continue  # a file at the top: reported above
    room="${room%%/*}"
    [ -n "${allowed_for[$room]+set}" ] || continue  # reported above
    included=$(sed -E "s|^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*\"$base/([a-z_]+)/.*|\\1|" <<<"$hit")
    [[ " $room ${allowed_for[$room]} " == *" $included "* ]] && continue
    echo "layout: $base/$room/ includes a room above it: $hit" >&2
    status=1
  done < <(git grep --untracked -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$base/[a-z_]+/" -- "$base/" || true)
}

check_rooms core core_rooms top-files
check_rooms core/engine engine_rooms

while IFS= read -r hit; do
  echo "layout: core/ includes the launcher: $hit" >&2
  status=1
done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"cmd/' -- core || true)

while IFS= read -r hit; do
  echo "layout: only the engine includes its run: $hit" >&2
  status=1
done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/engine/run/' -- cmd tools bench fuzz || true)

while IFS= read -r hit; do
  echo "layout: thread_local in the product's code (MinGW may run its destructor on freed storage): $hit" >&2
  status=1
done < <(git grep --untracked -nE '^[^/]*\bthread_local\b' -- core cmd tools || true)

while IFS= read -r hit; do
  echo "layout: app/ includes window/: $hit" >&2
  status=1
done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"cmd/Runegate/window/' -- 'cmd/Runegate/app/' || true)

while IFS= read -r hit; do
  allowed "${hit%%:*}" && continue
  echo "layout: Windows header outside the files that talk to Windows: $hit" >&2
  status=1
done < <(git grep --untracked -niE "$windows_header" -- '*.cpp' '*.h' '*.c' '*.rc' || true)

# The same rule through our own headers: a file off the list that includes, at any depth, a
# header that includes a Windows header reaches Windows as surely as by a direct include.
while IFS= read -r line; do
  allowed "${line%%:*}" && continue
  echo "layout: Windows header reached through includes: $line" >&2
  status=1
done < <(git ls-files --others --exclude-standard --cached -- '*.cpp' '*.h' '*.c' | python3 -c '
import re, sys
windows = re.compile(sys.argv[1].replace("[[:space:]]", r"\s"), re.I)
quoted = re.compile(r"^\s*#\s*include\s*\"([^\"]+)\"")
files = [f.strip() for f in sys.stdin if f.strip()]
known = set(files)
direct, deps = {}, {}
for f in files:
    try:
        text = open(f, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        continue
    direct[f] = any(windows.match(l) for l in text)
    deps[f] = [m.group(1) for l in text if (m := quoted.match(l)) and m.group(1) in known]
def reaches(f, seen):
    # The header that f includes through which a Windows header is reached, if any.
    for d in deps.get(f, []):
        if d not in seen:
            seen.add(d)
            if direct.get(d) or reaches(d, seen):
                return d
    return None
for f in files:
    via = None if direct.get(f) else reaches(f, set())
    if via:
        print(f + ": through " + via)
' "$windows_header")

[ "$status" -eq 0 ] && echo "layout: app/ and window/ apart, Windows headers where they belong, core/'s and the engine's rooms in order"
exit "$status"
