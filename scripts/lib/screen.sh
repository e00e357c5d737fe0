# shellcheck shell=bash
# Finding Runegate's window on the screen, taking screenshots of it, and reading its pixels.
# Sourced, not run. Positions inside the window are those of the 960 x 560 canvas.

# launcher_window: the id of the launcher's visible window; fails when there is none.
launcher_window() {
  local id
  id="$(xdotool search --onlyvisible --name '^Kestrana Updater$' 2>/dev/null | head -1)"
  [ -n "$id" ] && echo "$id"
}

# window_origin: sets WX and WY to the window's top-left corner on the screen.
window_origin() {
  local id
  id="$(launcher_window)" || return 1
  read -r WX WY < <(xdotool getwindowgeometry --shell "$id" |
    awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }')
  [ -n "$WX" ] && [ -n "$WY" ]
}

# shot FILE: the window's area of the screen as a PNG; the whole screen when no window shows.
shot() {
  if window_origin; then
    import -window root -crop "960x560+$WX+$WY" +repage "$1"
  else
    import -window root "$1"
  fi
}

# click_at X Y: a left click at that point of the window, then the pointer out of the way.
click_at() {
  window_origin || return 1
  xdotool mousemove $((WX + $1)) $((WY + $2)) click 1
  sleep 0.2
  xdotool mousemove 1 1
}

# pixel FILE X Y: "R G B" of one pixel, each 0 to 255.
pixel() {
  local hex
  hex="$(convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -oE '#[0-9A-Fa-f]{6}' | head -1)"
  printf '%d %d %d\n' "0x${hex:1:2}" "0x${hex:3:2}" "0x${hex:5:2}"
}

# play_look FILE: "usable" when PLAY shows its gold face, "disabled" when it is grey, else
# "unknown". Read left of the label, where only the button's gradient lies.
play_look() {
  local r g b
  read -r r g b < <(pixel "$1" 740 490)
  if [ "$r" -gt 150 ] && [ "$g" -gt 100 ] && [ "$b" -lt 130 ]; then echo usable
  elif [ "$r" -lt 100 ] && [ "$g" -lt 100 ] && [ "$b" -lt 100 ]; then echo disabled
  else echo unknown
  fi
}

# light FILE login|game: the colour of that server light: green, red or grey.
light() {
  local y=285 r g b
  [ "$2" = game ] && y=309
  read -r r g b < <(pixel "$1" 682 "$y")
  if [ "$g" -gt 170 ] && [ "$r" -lt 140 ]; then echo green
  elif [ "$r" -gt 190 ] && [ "$g" -lt 130 ]; then echo red
  else echo grey
  fi
}

# status_error_pixels FILE: how many pixels of the status line have the error red.
status_error_pixels() {
  convert "$1" -crop 680x22+30+450 +repage -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3; g = $4; b = $5
                            if (r > 200 && g > 60 && g < 120 && b > 40 && b < 100) n++ }
                   END { print n + 0 }'
}
