#!/usr/bin/env bash
# Makes the launcher's pictures from nothing but this script and ImageMagick 6 (`convert`):
#   cmd/Runegate/res/background.jpg   960 x 560 baseline JPEG: a castle gate under the moon
#   cmd/Runegate/res/window_icon.png  32 x 32 RGBA: the window's icon
#   cmd/Runegate/res/runegate.ico     16, 24, 32, 48, 64 and 256 pixels, 32-bit: the shell's icon
# Every random choice comes from a fixed seed, so a run gives the same pictures again.
# The background is laid out for the screen that is drawn over it: two darkened panels
# exactly under the panel frames, (28, 236)-(452, 424) and (660, 236)-(932, 424), and from
# y = 430 down a fade to near black behind the status line, progress bars and PLAY.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../cmd/Runegate/res}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

W=960 H=560

# A mountain ridge as an ImageMagick polygon through key points, roughened by midpoint
# displacement with Park-Miller numbers (exact in awk's doubles, so the same with any awk).
ridge() {  # seed levels roughness "x,y x,y ..."
  awk -v seed="$1" -v levels="$2" -v rough="$3" -v keys="$4" '
    function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
    BEGIN {
      n = split(keys, pts, " ");
      for (i = 1; i <= n; i++) { split(pts[i], xy, ","); X[i] = xy[1]; Y[i] = xy[2] }
      amp = rough;
      for (l = 0; l < levels; l++) {
        m = 0;
        for (i = 1; i < n; i++) {
          NX[++m] = X[i]; NY[m] = Y[i];
          NX[++m] = (X[i] + X[i + 1]) / 2; NY[m] = (Y[i] + Y[i + 1]) / 2 + (rnd() * 2 - 1) * amp;
        }
        NX[++m] = X[n]; NY[m] = Y[n];
        n = m;
        for (i = 1; i <= n; i++) { X[i] = NX[i]; Y[i] = NY[i] }
        amp = amp / 2;
      }
      printf "polygon %d,560", X[1];
      for (i = 1; i <= n; i++) printf " %d,%d", X[i], Y[i];
      printf " %d,560", X[n];
    }'
}

# A layer of colour (solid or gradient image) cut out by a white-on-black shape.
cutout() {  # colour-image shape-draw result
  convert -size ${W}x${H} xc:black -fill white -draw "$2" shape.png
  convert "$1" shape.png -alpha off -compose CopyOpacity -composite "$3"
}

# --- Sky: deep blue-violet, lighter towards the horizon, with stars fading out low down.
convert -size ${W}x${H} gradient:'#03051a'-'#3b3058' sky.png
convert -size ${W}x${H} xc:black -seed 7 +noise Random -channel G -separate +channel \
  -threshold 99.82% dots.png
convert -size ${W}x${H} xc:black -seed 8 +noise Random -channel G -separate +channel \
  -level 10%,100% glow.png
convert -size ${W}x${H} xc:black -seed 9 +noise Random -channel G -separate +channel \
  -threshold 99.975% -morphology Dilate Disk:1 -blur 0x0.7 -level 0%,60% big.png
convert -size ${W}x340 gradient:white-black -size ${W}x220 xc:black -append horizon.png
convert dots.png glow.png -compose Multiply -composite big.png -compose Lighten -composite \
  horizon.png -compose Multiply -composite stars.png
convert sky.png stars.png -compose Screen -composite sky.png

# --- The moon, upper right, with a wide soft halo.
convert -size 420x420 radial-gradient:'rgba(190,180,230,0.42)'-'rgba(190,180,230,0)' halo.png
convert -size 96x96 xc:none -fill '#f3ecd6' -draw 'circle 48,48 48,9' \
  -fill '#ddd3b8' -draw 'circle 36,38 36,30' -draw 'circle 60,58 60,52' -draw 'circle 55,30 55,26' \
  -draw 'circle 33,63 33,60' -blur 0x0.8 moon.png
convert sky.png halo.png -geometry +550-100 -compose Screen -composite \
  moon.png -geometry +712+62 -compose Over -composite sky.png

# --- Far mountains, lit from above, with mist along their feet.
far=$(ridge 11 5 22 "-10,300 60,262 130,210 175,240 250,168 330,232 400,250 470,282 540,262 610,290 690,236 760,205 835,160 900,222 970,248")
convert -size ${W}x150 xc:'#4b4370' -size ${W}x220 gradient:'#4b4370'-'#1a1630' \
  -size ${W}x190 xc:'#1a1630' -append farcolour.png
cutout farcolour.png "$far" farmountains.png
convert -size ${W}x${H} xc:none -fill 'rgba(200,195,235,0.55)' \
  -draw 'ellipse 200,318 260,16 0,360' -draw 'ellipse 560,330 230,14 0,360' \
  -draw 'ellipse 860,312 200,15 0,360' -blur 0x14 mist1.png

# --- Near hills, almost black.
near=$(ridge 29 5 14 "-10,352 80,318 170,340 260,305 360,345 450,360 520,332 600,352 690,322 790,345 880,310 970,338")
convert -size ${W}x300 xc:'#191628' -size ${W}x140 gradient:'#191628'-'#0b0a14' \
  -size ${W}x120 xc:'#0b0a14' -append nearcolour.png
cutout nearcolour.png "$near" nearhills.png

# --- The castle in the gap between the panels: a keep between two towers, a wall, a glowing gate.
stone='#0a0912'
convert -size ${W}x${H} xc:none -fill "$stone" \
  -draw 'polygon 430,440 470,372 500,352 540,346 580,346 616,354 644,370 684,440' \
  -draw 'rectangle 486,300 624,362' \
  -draw 'rectangle 476,244 508,362' -draw 'polygon 470,246 492,192 514,246' \
  -draw 'rectangle 602,254 634,362' -draw 'polygon 596,256 618,204 640,256' \
  -draw 'rectangle 526,214 584,302' -draw 'polygon 518,216 555,142 592,216' \
  -draw 'rectangle 554,118 556,146' -draw 'polygon 556,118 574,124 556,130' \
  castle.png
for x in 488 500 512 592 604 616; do
  convert castle.png -fill "$stone" -draw "rectangle $x,292 $((x + 6)),300" castle.png
done
for x in 526 538 550 562 574; do
  convert castle.png -fill "$stone" -draw "rectangle $x,206 $((x + 6)),214" castle.png
done
# Lit windows and the gate, then the same shapes blurred wide for their glow.
convert -size ${W}x${H} xc:none -fill '#ffc266' \
  -draw 'rectangle 543,236 547,246' -draw 'rectangle 563,236 567,246' -draw 'rectangle 553,258 557,270' \
  -draw 'rectangle 490,262 494,272' -draw 'rectangle 616,272 620,282' -draw 'rectangle 490,300 494,308' \
  -fill '#ffb04a' -draw 'rectangle 541,330 569,362' -draw 'circle 555,330 555,316' lights.png
convert lights.png -channel A -evaluate multiply 0.9 +channel -blur 0x10 lightglow.png
convert -size ${W}x${H} xc:none -fill 'rgba(255,170,70,0.35)' -draw 'ellipse 555,352 70,26 0,360' \
  -blur 0x18 gateglow.png
# A rune over the gate, cut in gold.
convert -size ${W}x${H} xc:none -stroke '#ffd890' -strokewidth 2 -fill none \
  -draw 'line 555,318 555,342' -draw 'line 555,322 563,328' -draw 'line 563,328 555,334' \
  -draw 'line 555,334 563,342' rune.png

# --- Mist in front of the castle's feet.
convert -size ${W}x${H} xc:none -fill 'rgba(150,145,200,0.22)' \
  -draw 'ellipse 300,400 300,18 0,360' -draw 'ellipse 720,392 280,16 0,360' \
  -draw 'ellipse 555,408 160,14 0,360' -blur 0x16 mist2.png

convert sky.png farmountains.png -compose Over -composite mist1.png -composite \
  nearhills.png -composite castle.png -composite lightglow.png -compose Screen -composite \
  gateglow.png -composite -compose Over lights.png -composite rune.png -composite \
  mist2.png -composite scene.png

# --- The panels under the frames, and the dark band at the bottom.
convert scene.png -fill 'rgba(6,5,12,0.62)' \
  -draw 'rectangle 28,236 451,423' -draw 'rectangle 660,236 931,423' \
  \( -size ${W}x50 gradient:'rgba(6,5,8,0)'-'rgba(6,5,8,1)' \) -geometry +0+430 -compose Over -composite \
  -fill '#060508' -draw "rectangle 0,480 $((W - 1)),$((H - 1))" \
  -alpha off -strip -interlace none -sampling-factor 2x2 -quality 90 "$out/background.jpg"

# --- The icon: a gold-rimmed shield with a gate arch and the same rune, drawn at 256 pixels.
convert -size 256x256 xc:none \
  -fill '#2a2140' -stroke '#e8c26a' -strokewidth 18 \
  -draw 'path "M 128,14 L 226,48 L 226,124 C 226,188 180,226 128,244 C 76,226 30,188 30,124 L 30,48 Z"' \
  -stroke none -fill '#120e1c' -draw 'path "M 80,200 L 80,128 C 80,92 102,72 128,72 C 154,72 176,92 176,128 L 176,200 Z"' \
  -fill '#ffb04a' -draw 'path "M 94,194 L 94,130 C 94,104 110,88 128,88 C 146,88 162,104 162,130 L 162,194 Z"' \
  -stroke '#2a1a06' -strokewidth 12 -fill none \
  -draw 'line 126,100 126,186' -draw 'line 126,108 148,128' -draw 'line 148,128 126,148' \
  -draw 'line 126,148 148,186' \
  icon256.png
for s in 16 24 32 48 64; do convert icon256.png -filter Lanczos -resize ${s}x${s} icon$s.png; done
convert icon16.png icon24.png icon32.png icon48.png icon64.png icon256.png \
  -depth 8 "$out/runegate.ico"
convert icon32.png -strip -define png:exclude-chunks=date,time -define png:color-type=6 \
  -define png:bit-depth=8 "PNG32:$out/window_icon.png"

ls -l "$out/background.jpg" "$out/window_icon.png" "$out/runegate.ico"
