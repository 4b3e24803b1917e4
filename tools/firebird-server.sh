#!/bin/sh
# Starts or stops the Debian Firebird server on 127.0.0.1:3050 for the tests.
#   tools/firebird-server.sh start <pidfile>   waits until it listens; fails loudly if it does not
#   tools/firebird-server.sh stop <pidfile>
set -eu

pidfile=$2
listening() { ss -ltn 2>/dev/null | grep -q '127.0.0.1:3050 '; }
# An ordinary user starts and stops it through sudo (sudo passes the signal on).
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

case $1 in
start)
    if listening; then
        echo "A Firebird server already listens on 127.0.0.1:3050; using it." >&2
        : > "$pidfile"
        exit 0
    fi
    # Not through as_root: a function run in the background is a subshell of
    # its own, and $! would name it instead of the server (or sudo).
    server="setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird"
    # shellcheck disable=SC2086 # the words of $server are meant to split
    if [ "$(id -u)" -eq 0 ]; then
        $server </dev/null >/dev/null 2>&1 &
    else
        sudo $server </dev/null >/dev/null 2>&1 &
    fi
    echo $! > "$pidfile"
    for _ in $(seq 1 100); do
        listening && exit 0
        [ -d "/proc/$(cat "$pidfile")" ] || break
        sleep 0.1
    done
    echo "The Firebird server did not come up on 127.0.0.1:3050." >&2
    exit 1
    ;;
stop)
    pid=$(cat "$pidfile" 2>/dev/null || true)
    if [ -n "$pid" ]; then
        # The server's own shutdown on SIGTERM now and then never ends (it
        # stays, listening, with three threads); what it holds is the tests'.
        for signal in TERM KILL; do
            as_root kill -s "$signal" "$pid" 2>/dev/null || true
            for _ in $(seq 1 100); do
                [ -d "/proc/$pid" ] || break 2
                sleep 0.1
            done
        done
    fi
    rm -f "$pidfile"
    ;;
esac
