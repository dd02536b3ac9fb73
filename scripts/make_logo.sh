#!/usr/bin/env bash
# Remakes framework/ui/assets/logo.png: the QELMAR wordmark, 586 x 461 RGBA (needs ImageMagick and DejaVu fonts).
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/framework/ui/assets/logo.png"
font="$(fc-match -f '%{file}' 'DejaVu Sans:bold')"
convert -size 586x461 xc:none \
  -fill 'rgba(212,175,55,255)' -stroke none \
  -draw "roundrectangle 123,128 463,135 3,3" \
  -draw "roundrectangle 123,300 463,307 3,3" \
  -font "$font" -pointsize 104 -gravity center -annotate +0-14 'QELMAR' \
  -fill 'rgba(232,226,210,255)' -pointsize 24 -annotate +0+118 'STUDIO' \
  -define png:color-type=6 -define png:bit-depth=8 -strip \
  "PNG32:$out"
echo "$out"
