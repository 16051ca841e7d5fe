#!/usr/bin/env bash
# Encodes a 15-second recording of scrolling documentation (225 frames of 480 × 270, made by
# bench_gif_doc_frames from our documentation page in a real Chromium) with `rollagram gif` and
# with ffmpeg's two-pass palette GIF (palettegen stats_mode=diff, paletteuse dither=sierra2_4a),
# and prints file size, SSIM against the source frames (ffmpeg's ssim filter) and time side by
# side. Both read the same PNG files, so both times include decoding them. Needs ffmpeg (apt).
#
#   bench/gif/compare_with_ffmpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
frames=$build/bench-output/gif-doc-frames
command -v ffmpeg >/dev/null || { echo "compare_with_ffmpeg: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 2; }
if [[ ! -f $frames/f224.png ]]; then
  "$build/bench/gif/bench_gif_doc_frames" "$frames"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The best of `runs` wall times (seconds) of a command, and its CPU time (user + system) in that run.
best_time() {
  local best="" line
  for ((i = 0; i < runs; i++)); do
    line=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
    if [[ -z $best ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' <<<"$best"
}

ours() { "$build/src/app/rollagram" gif -o "$work/ours.gif" "$frames"/f*.png; }
ffmpeg_two_pass() {
  ffmpeg -v error -y -framerate 15 -i "$frames/f%03d.png" -vf palettegen=stats_mode=diff "$work/palette.png" &&
    ffmpeg -v error -y -framerate 15 -i "$frames/f%03d.png" -i "$work/palette.png" \
      -lavfi paletteuse=dither=sierra2_4a -loop 0 "$work/ffmpeg.gif"
}

# Mean SSIM (ffmpeg's "All") of the GIF as played at 15 frames a second against the source frames.
ssim() {
  ffmpeg -v info -nostats -framerate 15 -i "$frames/f%03d.png" -i "$1" \
    -lavfi "[1:v]fps=15[g];[0:v][g]ssim" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

duration() {  # seconds the GIF plays: the sum of its frame delays
  ffprobe -v error -show_entries packet=duration_time -of csv=p=0 "$1" | awk '{ s += $1 } END { printf "%.2f", s }'
}

ours_time=$(best_time ours)
ffmpeg_time=$(best_time ffmpeg_two_pass)
printf "%-22s %10s %9s %9s %8s %9s\n" encoder bytes ssim wall_s cpu_s plays_s
for name in ours ffmpeg; do
  file=$work/$name.gif
  t=$([[ $name == ours ]] && echo "$ours_time" || echo "$ffmpeg_time")
  printf "%-22s %10d %9s %9s %8s %9s\n" "$([[ $name == ours ]] && echo "rollagram gif" || echo "ffmpeg two-pass")" \
    "$(stat -c %s "$file")" "$(ssim "$file")" ${t% *} ${t#* } "$(duration "$file")"
done
