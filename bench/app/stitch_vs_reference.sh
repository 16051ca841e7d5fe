#!/usr/bin/env bash
# `rollagram stitch -o out.png FRAME…` on 30 PNG frames of 1920×1080 screen content, timed end to end
# beside a reference that only reads the same frames and writes a PNG of the same size with
# OpenCV's default codec settings (bench_png_reference). The two alternate run by run (so a change
# in the machine's load falls on both); printed are the median wall and CPU times, the ratio of the
# medians, both file sizes, and whether the stitched image is the ideal join (left of the scrollbar,
# whose thumb a join may take from either frame).
#
#   bench/app/stitch_vs_reference.sh BUILD_DIR [RUNS] [ROLLAGRAM] [FRAMES_DIR]
#
# ROLLAGRAM defaults to the build's program (pass another build's to compare before and after);
# FRAMES_DIR defaults to BUILD_DIR/png-bench/frames, made by bench_png_frames when it is missing.
# On a shared machine, give the run its own scheduling group first, e.g.
#   setsid bash -c 'echo -15 > /proc/$$/autogroup; exec bench/app/stitch_vs_reference.sh build'
set -euo pipefail
build=$(cd "${1:?usage: stitch_vs_reference.sh BUILD_DIR [RUNS] [ROLLAGRAM] [FRAMES_DIR]}" && pwd)
runs=${2:-11}
rollagram=${3:-$build/src/app/rollagram}
frames=${4:-$build/png-bench/frames}
work=$build/png-bench
mkdir -p "$work"
[[ -f $frames/offsets.txt ]] || "$build/bench/app/bench_png_frames" "$frames"

files=("$frames"/frame*.png)
stitch=("$rollagram" stitch -o "$work/stitched.png" "${files[@]}")
reference=("$build/bench/app/bench_png_reference" "$work/reference.png" "$(cat "$frames/header.txt")"
  "$(cat "$frames/offsets.txt")" "${files[@]}")
export QT_QPA_PLATFORM=offscreen

# One run: appends "NAME WALL CPU" (seconds) to times.txt.
measure() {
  local name=$1
  shift
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt"; then
    echo "$name failed:" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  awk -v name="$name" '{ print name, $1, $2 + $3 }' "$work/time.txt" >>"$work/times.txt"
}

: >"$work/times.txt"
for ((round = 0; round <= runs; round++)); do
  if ((round % 2)); then
    measure stitch "${stitch[@]}"
    measure reference "${reference[@]}"
  else
    measure reference "${reference[@]}"
    measure stitch "${stitch[@]}"
  fi
  ((round > 0)) || : >"$work/times.txt"  # round 0 warms the page cache
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for name in stitch reference; do
  wall=$(awk -v n=$name '$1 == n { print $2 }' "$work/times.txt" | median)
  cpu=$(awk -v n=$name '$1 == n { print $3 }' "$work/times.txt" | median)
  output=$work/$([[ $name == stitch ]] && echo stitched || echo reference).png
  printf '%-10s median %6.2f s wall  %6.2f s CPU  %9d bytes  (%d runs)\n' "$name" "$wall" "$cpu" "$(stat -c %s "$output")" "$runs"
  eval "${name}_wall=$wall"
done
awk -v s="$stitch_wall" -v r="$reference_wall" 'BEGIN { printf "ratio      %.2fx (median wall time of stitch over reference)\n", s / r }'
if "$build/bench/app/bench_png_frames" --same "$work/stitched.png" "$frames/expected.png" "$(cat "$frames/columns.txt")" \
  2>"$work/stderr.txt"; then
  echo "the stitched image is the ideal join"
else
  echo "warning: the stitched image is not the ideal join: $(grep differ "$work/stderr.txt")"
fi
