#!/bin/sh
# What a screen reader hears of the real window: the program on a virtual
# screen, in a D-Bus session of its own with the accessibility bus, on a demo
# database, driven with xdotool and read over the bus (accessibility.py).
#   accessibility.sh <program> <demo-db tool> <work folder> <driver>
set -u
program=$1 demodb=$2 work=$3 driver=$4

. "$(dirname "$0")/scriptlib.sh"

for tool in Xvfb xdotool dbus-run-session; do
    command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh test)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed (tools/install-deps.sh test)"
# The system's Python: the one first on PATH may lack the GObject bindings.
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || skip "gir1.2-atspi-2.0 is not installed (tools/install-deps.sh test)"

rm -rf "$work"
mkdir -p "$work/runtime" || fail "cannot make $work"
chmod 700 "$work/runtime"
# A copy of its own, which reads the settings file beside it.
cp "$program" "$work/Sorvanti" || fail "cannot copy $program"
"$demodb" "$work/demo.fdb" "$work/Sorvanti.INI" >/dev/null || fail "cannot make the demo database"

dbus-run-session -- /usr/bin/python3 "$driver" "$work"
status=$?
# What the program printed stays for a look after a failure.
[ $status -eq 0 ] && rm -rf "$work"
exit $status
