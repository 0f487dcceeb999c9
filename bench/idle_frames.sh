#!/usr/bin/env bash
# Idle frame benchmark: how many frames a second a program draws while nobody
# touches it, and how many CPU seconds a second that costs, on an X server of
# its own (Xvfb) with Mesa's software renderer. Run by hand (see README,
# "Performance"); it is not a test.
#
#   bench/idle_frames.sh [--seconds N] [--warmup N] [--screen WxH] [PROGRAM]
#
# PROGRAM is build/bin/TolvaneLauncher unless given; build/bin/TolvaneSetup
# idles on its options page the same way. It runs with HOME in a temporary
# folder, so it touches no one's data. The window fits the screen, so a small
# --screen (the launcher's least is 1000x640) gives a small window.
#
# Frames are counted by Mesa itself (its heads-up display, kept hidden, dumps
# the frame rate once a second), so the program carries nothing for the
# count. CPU time is the process's user and system time from /proc, over the
# same seconds.
set -euo pipefail

seconds=20
warmup=5
screen=1600x1000
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/bin/TolvaneLauncher
inside=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --inside) inside=yes; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) program=$1; shift ;;
  esac
done
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }

if [ -z "$inside" ]; then
  exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --inside --seconds "$seconds" \
    --warmup "$warmup" --screen "$screen" "$program"
fi

work=$(mktemp -d -t tolvane-idle.XXXXXX)
pid=""
finish() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/home" "$work/hud"

# User plus system time of a process, in clock ticks (fields 14 and 15; the
# program's name, field 2, holds no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
frame_lines() { [ -f "$work/hud/fps" ] && wc -l < "$work/hud/fps" || echo 0; }

env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
  GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 \
  GALLIUM_HUD_DUMP_DIR=$work/hud "$program" >"$work/out" 2>&1 &
pid=$!

sleep "$warmup"
kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; cat "$work/out" >&2; exit 1; }
ticks0=$(cpu_ticks "$pid")
lines0=$(frame_lines)
start=$(date +%s.%N)
sleep "$seconds"
ticks1=$(cpu_ticks "$pid")
lines1=$(frame_lines)
end=$(date +%s.%N)

hz=$(getconf CLK_TCK)
fps=$(sed -n "$((lines0 + 1)),${lines1}p" "$work/hud/fps" |
  awk '{ s += $1; n++ } END { if (n) printf "%.1f", s / n; else print "none" }')
cpu=$(awk -v a="$ticks0" -v b="$ticks1" -v hz="$hz" -v t0="$start" -v t1="$end" \
  'BEGIN { printf "%.2f", (b - a) / hz / (t1 - t0) }')
echo "program:          $(basename "$program")"
echo "screen:           $screen, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "measured:         $seconds s after $warmup s of start-up"
echo "frames/second:    $fps"
echo "CPU seconds/s:    $cpu"
