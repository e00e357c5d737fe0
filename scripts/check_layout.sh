#!/usr/bin/env bash
# Checks that the folders keep the architecture they show:
#  - cmd/Runegate/app/ (what the launcher does) never includes a header of cmd/Runegate/window/;
#  - a Windows system header appears only in the files that talk to Windows (the list below);
#    none of them is in app/, which reaches the window only through launcher.window's calls
#    and the changes it posts (ui_state.h);
#  - the rooms of core/ stand on each other in one order (the list below): none includes a
#    room above it, so the documents, paths, JSON, cache and hashing code stands below the engine.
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
  'tests/core/engine/download_test.cpp'     # a file held open by another handle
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

status=0
for room in $(git ls-files core | cut -d/ -f2 | sort -u); do
  [ -f "core/$room" ] && continue  # a file at core/'s top (version.h, CMakeLists.txt)
  if [ -z "${core_rooms[$room]+set}" ]; then
    echo "layout: core/$room/ is not a known room (add it to core_rooms with what it may include)" >&2
    status=1
    continue
  fi
  allowed_rooms="$room ${core_rooms[$room]}"
  while IFS= read -r hit; do
    included=$(sed -E 's|.*#[[:space:]]*include[[:space:]]*"core/([a-z_]+)/.*|\1|' <<<"$hit")
    [[ " $allowed_rooms " == *" $included "* ]] && continue
    echo "layout: core/$room/ includes a room above it: $hit" >&2
    status=1
  done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/[a-z_]+/' -- "core/$room/" || true)
  while IFS= read -r hit; do
    echo "layout: core/ includes the launcher: $hit" >&2
    status=1
  done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"cmd/' -- "core/$room/" || true)
done

while IFS= read -r hit; do
  echo "layout: app/ includes window/: $hit" >&2
  status=1
done < <(git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"cmd/Runegate/window/' -- 'cmd/Runegate/app/' || true)

while IFS= read -r hit; do
  allowed "${hit%%:*}" && continue
  echo "layout: Windows header outside the files that talk to Windows: $hit" >&2
  status=1
done < <(git grep --untracked -niE "$windows_header" -- '*.cpp' '*.h' '*.c' '*.rc' || true)

[ "$status" -eq 0 ] && echo "layout: app/ and window/ apart, Windows headers where they belong, core/'s rooms in order"
exit "$status"
