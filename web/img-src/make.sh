#!/usr/bin/env bash
# Makes the pictures and sounds of web/img/ from the drawings and scripts in this folder:
# the application icon in six sizes and as favicon.ico, the globe icon, the two logos, the
# built-in avatar with its looping video, and the welcome chime. Needs rsvg-convert
# (librsvg2-bin), ImageMagick, sox, ffmpeg and python3; the results are committed, so the
# program's build needs none of them.
set -euo pipefail
cd "$(dirname "$0")"
out=../img
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg | convert - -strip "$out/app-$size.png"
done
convert "$out/app-16.png" "$out/app-32.png" "$out/app-48.png" "$out/favicon.ico"
cp globe.svg "$out/globe.svg"

# Logo: the icon and the name; light letters for the blue header, dark ones for white.
logo() {
  cat <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="360" height="80" viewBox="0 0 360 80">
  <image x="4" y="4" width="72" height="72" xlink:href="data:image/svg+xml;base64,$(base64 -w0 icon.svg)"/>
  <text x="90" y="53" font-family="DejaVu Sans" font-weight="bold" font-size="34" fill="$1">Kalmorin<tspan fill="$2" font-weight="normal" dx="10">CRM</tspan></text>
</svg>
SVG
}
logo '#FFFFFF' '#FFC23D' | rsvg-convert -w 360 -h 80 | convert - -strip "$out/logo.png"
logo '#02275C' '#E08E0B' | rsvg-convert -w 360 -h 80 | convert - -strip "$out/logo-dark.png"

# The poster of the video, a JPEG as the pages ask for it.
rsvg-convert -w 256 -h 256 avatar.svg | convert - -strip -quality 90 "$out/avatar.jpg"
python3 avatar_video.py "$work"
for f in "$work"/f*.svg; do rsvg-convert -w 256 -h 256 "$f" -o "${f%.svg}.png"; done
ffmpeg -loglevel error -y -framerate 25 -i "$work/f%03d.png" -c:v libx264 -preset slow -crf 30 \
  -pix_fmt yuv420p -movflags +faststart -an "$out/avatar.mp4"

python3 chime.py "$work/chime.wav"
sox "$work/chime.wav" "$work/chime-n.wav" gain -n -1
ffmpeg -loglevel error -y -i "$work/chime-n.wav" -codec:a libmp3lame -b:a 64k -ac 1 "$out/welcome.mp3"
