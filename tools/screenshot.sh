#!/bin/sh
# Runs the built program on a virtual screen and saves what a person would
# see. With a search text it clicks into the search box, types the text and
# presses Enter first.
#   tools/screenshot.sh <picture.png> [search text] [build folder]
set -eu
out=$1
search=${2-}
build=${3:-build}
[ -x "$build/Sorvanti" ] || { echo "build the program first ($build/Sorvanti)" >&2; exit 1; }

display=:$((50 + $$ % 200))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true' EXIT INT TERM
export DISPLAY="$display"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$build/Sorvanti" &
app=$!
window=$(xdotool search --sync --onlyvisible --name "Trabalhando com o inner join" | head -1)
sleep 1
if [ -n "$search" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The search box sits 24,37 from the window's corner.
    xdotool mousemove $((X + 60)) $((Y + 45)) click 1
    xdotool type --delay 20 "$search"
    xdotool key Return
    sleep 2
fi
import -window root "$out"
kill "$app"
wait "$app" || true
echo "saved $out"
