#!/bin/sh
# Builds everything and runs all tests, with a Firebird server on
# 127.0.0.1 for the tests that talk to one. As root, the suites labelled
# "unprivileged" (files, the embedded engine) run a second time as an
# ordinary user, SORVANTI_TEST_USER or nobody: root passes every permission
# check, and the engine's lock folder is a different matter for anyone else.
set -eu
cd "$(dirname "$0")"
tools/install-deps.sh run
build=${BUILD_DIR:-build}
# CI treats every warning as an error.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTI_WERROR=$werror ${CMAKE_ARGS:-} >/dev/null
# As root, what only the tests use installs while the build runs: neither
# needs the other, and on a fresh machine that is most of the waiting.
# Anyone else may be asked for a password by sudo, which cannot happen in
# the background.
installs=$(mktemp)
installing=""
if [ "$(id -u)" -eq 0 ]; then
    tools/install-deps.sh test >"$installs" 2>&1 &
    installing=$!
else
    tools/install-deps.sh test
fi
built=0
cmake --build "$build" || built=$?
installed=0
if [ -n "$installing" ]; then wait "$installing" || installed=$?; fi
cat "$installs"
rm -f "$installs"
if [ "$built" -ne 0 ] || [ "$installed" -ne 0 ]; then exit 1; fi
build=$(cd "$build" && pwd)

pidfile=$build/firebird-server.pid
home=""
opened=""
cleanup() {
    tools/firebird-server.sh stop "$pidfile"
    if [ -n "$home" ]; then rm -rf "$home"; fi
    for entry in $opened; do chmod "${entry%%:*}" "${entry#*:}"; done
}
tools/firebird-server.sh start "$pidfile"
trap cleanup EXIT
trap 'exit 1' INT TERM
# The server's administrator login, unless given; the file is root's own.
pwfile=/etc/firebird/3.0/SYSDBA.password
if [ -z "${ISC_PASSWORD:-}" ]; then
    if [ -r "$pwfile" ]; then
        # shellcheck disable=SC1090
        . "$pwfile"
    else
        ISC_USER=$(sudo sh -c ". $pwfile; printf %s \"\$ISC_USER\"")
        ISC_PASSWORD=$(sudo sh -c ". $pwfile; printf %s \"\$ISC_PASSWORD\"")
    fi
fi
export ISC_USER ISC_PASSWORD
export SORVANTI_TEST_SERVER=127.0.0.1
export SORVANTI_SERVER_PIDFILE="$pidfile"
# The suites run side by side, as many at once as the machine has cores.
jobs=${TEST_JOBS:-$(nproc)}

if [ "$(id -u)" -ne 0 ]; then
    # One pass as this user; the cases that need root say so and are skipped.
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
    exit 0
fi

user=${SORVANTI_TEST_USER:-nobody}
group=$(id -gn "$user")
passes=$build/test-passes
rm -rf "$passes"
mkdir -p "$passes"
: > "$passes/root.log"
: > "$passes/unprivileged.log"
chown "$user:$group" "$passes/unprivileged.log"

home=$(mktemp -d /tmp/sorvanti-test-home.XXXXXX)
chown "$user:$group" "$home"
chmod 700 "$home"
as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u FIREBIRD_LOCK HOME="$home" "$@"
}
# A folder above the build tree that the user cannot pass (a private home)
# lets it pass, but not list, for the length of the run: the root pass too
# starts the program as this user on databases in the build tree.
dir=""
for part in $(echo "${build#/}" | tr / ' '); do
    dir=$dir/$part
    if ! as_user test -x "$dir"; then
        opened="$opened $(stat -c %a "$dir"):$dir"
        chmod o+x "$dir"
        echo "($dir opened to others for passing through, until the end of the run)"
    fi
done

echo "== tests as root"
SORVANTI_TEST_PASS=root SORVANTI_PASS_LOG="$passes/root.log" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

echo "== tests labelled unprivileged, as the user $user (not in the firebird group)"
# ctest keeps its logs in the build tree; the user writes them during its pass.
mkdir -p "$build/Testing"
chown -R "$user:$group" "$build/Testing"
status=0
as_user env SORVANTI_TEST_PASS=unprivileged SORVANTI_PASS_LOG="$passes/unprivileged.log" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -L unprivileged "$@" || status=$?
chown -R 0:0 "$build/Testing"
[ "$status" -eq 0 ] || exit "$status"

# A case one pass left to the other must have run there.
awk '{ outcome = $2; key = $0; sub(/^[^ ]+ [^ ]+ /, "", key)
       if (outcome == "ran") ran[key] = 1; else left[key] = 1 }
     END { bad = 0; n = 0
           for (k in left) { n++; if (!(k in ran)) { print "left to the other pass, which did not run it: " k; bad = 1 } }
           if (!bad) print n " cases left by one pass ran in the other"
           exit bad }' "$passes/root.log" "$passes/unprivileged.log"
