#!/bin/sh
# Builds the program, makes a demo database through the embedded engine
# (no server needed) and starts the program on it.
set -eu
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Sorvanti sorvanti-demo-db
build/tools/sorvanti-demo-db build/demo/demo.fdb build/Sorvanti.INI
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "There is no display here, so the window cannot open: tools/screenshot.sh shot.png SILVA shows it on a virtual screen (after tools/install-deps.sh test)." >&2
    exit 1
fi
exec build/Sorvanti
