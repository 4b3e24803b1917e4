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

app=""
xvfb=""
trap 'kill $app $xvfb 2>/dev/null || true' EXIT INT TERM
. "$(dirname "$0")/xvfb.sh"
start_xvfb
export DISPLAY="$display"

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
