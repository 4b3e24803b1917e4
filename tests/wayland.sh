#!/bin/sh
# The window on a Wayland compositor (weston's headless backend, Qt's
# Wayland plugin): it opens, a second copy hands over to it and passes on
# the activation token its launcher gave it, and SIGTERM ends it with
# status 0. Weston offers no activation protocol, so whether the window
# then comes to the front is for the desktops that have one to decide.
#   wayland.sh <program> <demo-db tool> <work folder>
set -u
program=$1 demodb=$2 work=$3

. "$(dirname "$0")/scriptlib.sh"
# Waits (up to the seconds given) until the file holds the text.
wait_for() {
    tries=$(($3 * 10))
    until grep -qF -- "$2" "$1" 2>/dev/null; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

command -v weston >/dev/null 2>&1 || skip "weston is not installed (tools/install-deps.sh test)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    skip "qt6-wayland is not installed (tools/install-deps.sh test)"

rm -rf "$work"
mkdir -p "$work" || fail "cannot make $work"
# The runtime folder holds the compositor's and the hand-over's sockets,
# whose paths must stay short (108 bytes): not under a deep build tree.
runtime=$(mktemp -d /tmp/sorvanti-wayland.XXXXXX) || fail "cannot make a runtime folder"
trap 'rm -rf "$runtime"' EXIT
cp "$program" "$work/Sorvanti" || fail "cannot copy $program"
"$demodb" "$work/demo.fdb" "$work/Sorvanti.INI" >/dev/null || fail "cannot make the demo database"

unset DISPLAY
# Built with the sanitizers: Qt unloads its Wayland plugin and the graphics
# driver it opened before the leak check runs, so what they keep to the end
# has no module left to be named by, or suppressed. The program's own
# memory is checked by every other suite.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=sorvanti-test QT_QPA_PLATFORM=wayland
export QT_LOGGING_RULES=sorvanti.handover.info=true
first=""
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
trap 'kill $first $weston 2>/dev/null; rm -rf "$runtime"' EXIT
tries=100
until [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || fail "weston did not start: $(cat "$work/weston.log")"
    sleep 0.1
done

"$work/Sorvanti" >"$work/first.log" 2>&1 &
first=$!
wait_for "$work/first.log" "sorvanti.handover: claimed" 30 || fail "the first copy did not start: $(cat "$work/first.log")"
XDG_ACTIVATION_TOKEN=weston-test/Sorvanti/42 timeout 30 "$work/Sorvanti" >"$work/second.log" 2>&1
status=$?
[ $status -eq 0 ] || fail "the second copy ended with status $status: $(cat "$work/second.log")"
grep -qF "sorvanti.handover: handed over to process $first" "$work/second.log" ||
    fail "the second copy did not hand over: $(cat "$work/second.log")"
wait_for "$work/first.log" 'sorvanti.handover: came to the front: "Form1"' 30 ||
    fail "the window did not come to the front: $(cat "$work/first.log")"
grep -qF "sorvanti.handover: asked with an activation token" "$work/first.log" ||
    fail "the activation token did not reach the first copy: $(cat "$work/first.log")"
kill -TERM "$first"
wait "$first"
status=$?
first=""
[ $status -eq 0 ] || fail "SIGTERM ended the window with status $status"
rm -rf "$work"
echo "PASS: the window on weston, handed over to with the launcher's token"
