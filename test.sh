#!/bin/sh
# Builds everything and runs all tests, with a Firebird server on
# 127.0.0.1 for the tests that talk to one.
set -eu
cd "$(dirname "$0")"
tools/install-deps.sh test
build=${BUILD_DIR:-build}
# CI treats every warning as an error.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTI_WERROR=$werror ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build"

pidfile=$(cd "$build" && pwd)/firebird-server.pid
tools/firebird-server.sh start "$pidfile"
trap 'tools/firebird-server.sh stop "$pidfile"' EXIT INT TERM
# shellcheck disable=SC1091
. /etc/firebird/3.0/SYSDBA.password
export ISC_USER ISC_PASSWORD
export SORVANTI_TEST_SERVER=127.0.0.1
export SORVANTI_SERVER_PIDFILE="$pidfile"
ctest --test-dir "$build" --output-on-failure -j "${TEST_JOBS:-2}" "$@"
