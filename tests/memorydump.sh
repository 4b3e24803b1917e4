#!/bin/sh
# What a crash reporter would carry away. The window (the search runner,
# waiting between its steps) is dumped with gcore after a failed login and
# again after a successful login and a search, once against the server over
# TCP and once through the embedded engine; and against a peer that answers
# the first part of a login and then nothing (the client's call stays
# inside): while the start-up login is stalled, after it was given up at the
# connect timeout, and after two searches given up the same way. The password must be in no dump:
# whole as UTF-8, UTF-16LE or WIN1252, nor its ASCII part alone. A marker the
# process keeps in a Secret must be left out as well (gcore honours
# MADV_DONTDUMP), and one in plain memory must be found (the search sees
# what is there).
#   memorydump.sh <search runner> <demo-db tool> <work folder> <scan script> <stall relay>
# Needs root, gdb, isql-fb, the server named by SORVANTI_TEST_SERVER (port
# 3050) and ISC_USER/ISC_PASSWORD of its administrator, as ./test.sh sets.
set -u
runner=$1 demodb=$2 work=$3 scan=$4 relay=$5

. "$(dirname "$0")/scriptlib.sh"

for tool in gdb gcore isql-fb iconv; do
    command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh test)"
done
[ "$(id -u)" -eq 0 ] || skip "needs root, as ./test.sh runs: the server opens the test's database file"
[ -n "${SORVANTI_TEST_SERVER:-}" ] || skip "SORVANTI_TEST_SERVER is not set (./test.sh sets it)"
if [ -z "${ISC_USER:-}" ] || [ -z "${ISC_PASSWORD:-}" ]; then skip "ISC_USER and ISC_PASSWORD are not set"; fi

rm -rf "$work"
mkdir -p "$work/tcp" "$work/embedded" || fail "cannot make $work"
chmod 755 "$work" "$work/tcp"
server=$SORVANTI_TEST_SERVER
user="SORVMEM$$"
pid=""
relaypid=""

isql() { # isql <database> <script text>
    printf '%s\n' "$2" >"$work/script.sql"
    isql-fb -q -ch UTF8 -user "$ISC_USER" -password "$ISC_PASSWORD" "$1" -i "$work/script.sql" >"$work/isql.out" 2>&1
    status=$?
    rm -f "$work/script.sql"
    [ $status -eq 0 ] && ! grep -q '^Statement failed' "$work/isql.out"
}

cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
    if [ -n "$relaypid" ] && kill -0 "$relaypid" 2>/dev/null; then kill "$relaypid"; fi
    exec 3>&- 4>&- 2>/dev/null
    [ -n "${created:-}" ] && isql "$server:$work/tcp/demo.fdb" "DROP USER $user; COMMIT;"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

hex() { od -An -v -tx1 | tr -d ' \n'; }

# A new password each run, with letters that UTF-8, UTF-16 and WIN1252
# spell differently. It reaches the program only through its settings file.
core=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
password="Sõ-$core-Çµ"
needles="password-utf8=$(printf '%s' "$password" | hex)"
needles="$needles,password-win1252=$(printf '%s' "$password" | iconv -f UTF-8 -t WINDOWS-1252 | hex)"
needles="$needles,password-utf16le=$(printf '%s' "$password" | iconv -f UTF-8 -t UTF-16LE | hex)"
needles="$needles,password-ascii-part=$(printf '%s' "$core" | hex)"
needles="$needles,password-ascii-part-utf16le=$(printf '%s' "$core" | iconv -f UTF-8 -t UTF-16LE | hex)"
# The runner's markers: letter i of marker k is 'A' + (7i + k) mod 26.
marker() { awk -v k="$1" 'BEGIN { for (i = 0; i < 40; i++) printf "%c", 65 + (7 * i + k) % 26 }'; }
needles="$needles,secret-marker=$(marker 1 | hex),plain-marker=$(marker 2 | hex)"

# settings <folder> <host> <database> <user> <encoding>: each encoding is
# decoded on a path of its own.
settings() {
    case $5 in
    UTF-16LE) printf '\377\376' >"$1/Sorvanti.INI" ;;
    *) : >"$1/Sorvanti.INI" ;;
    esac
    printf '[Configuracao]\r\nHost=%s\r\nlocal=%s\r\nUsuario=%s\r\nSenha=%s\r\n' "$2" "$3" "$4" "$password" |
        iconv -f UTF-8 -t "$5" >>"$1/Sorvanti.INI" || fail "cannot write the settings file in $5"
    chmod 600 "$1/Sorvanti.INI"
}

# dump <what>: gcore the runner and look for the needles in the core.
dump() {
    cp "/proc/$pid/maps" "$work/maps" || fail "$1: the runner is gone"
    gcore -o "$work/core" "$pid" >"$work/gcore.out" 2>&1 || { cat "$work/gcore.out" >&2; fail "$1: gcore failed"; }
    CORE="$work/core.$pid" MAPS="$work/maps" NEEDLES="$needles" gdb -q -nx -batch -x "$scan" >"$work/scan.out" 2>&1
    rm -f "$work/core.$pid"
    grep -q '^searched ' "$work/scan.out" || { cat "$work/scan.out" >&2; fail "$1: the core could not be searched"; }
    if grep '^found password' "$work/scan.out" >&2; then
        fail "$1: the password is in the dump (address and mapping above)"
    fi
    if grep '^found secret-marker' "$work/scan.out" >&2; then
        fail "$1: gcore wrote pages marked MADV_DONTDUMP"
    fi
    grep -q '^found plain-marker' "$work/scan.out" || fail "$1: the marker in plain memory is not in the dump"
    echo "$1: password not in the dump ($(sed -n 's/^searched //p' "$work/scan.out"))"
}

# ready <count>: waits until the runner has said "ready" that many times.
ready() {
    for _ in $(seq 1 600); do
        [ "$(grep -c '^ready$' "$work/out")" -ge "$1" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/out" "$work/err" >&2
    fail "$way: the runner did not get to step $1"
}

# seen <file> <pattern>: waits until a line of the file matches.
seen() {
    for _ in $(seq 1 300); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# finish <way>: lets the runner close and checks that it did so normally.
finish() {
    echo >&3
    exec 3>&-
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1: the runner did not end"
    wait "$pid"
    pid=""
    grep -q '^markers=80$' "$work/out" || { cat "$work/out" >&2; fail "$1: the runner did not close normally"; }
}

# run <way> <folder> <what makes the second login work>
run() {
    way=$1
    rm -f "$work/steps"
    mkfifo "$work/steps"
    env -u ISC_USER -u ISC_PASSWORD "$runner" --step "$2" 1 SILVA <"$work/steps" >"$work/out" 2>"$work/err" &
    pid=$!
    exec 3>"$work/steps"
    ready 1
    grep -q '^start-up error=' "$work/out" || { cat "$work/out" >&2; fail "$way: the first login did not fail"; }
    dump "$way, after the failed login"
    $3
    echo >&3
    ready 2
    grep -q '^search=SILVA rows=[1-9]' "$work/out" || { cat "$work/out" "$work/err" >&2; fail "$way: the search failed"; }
    dump "$way, after the successful login and a search"
    finish "$way"
}

# Stalled logins: the relay passes the client's first packet and the server's
# answer to it (the start of the authentication), then nothing. The timeout
# is shortened for the test, so that the searches end in seconds.
stalled() {
    way="TCP, logins stalled by the peer"
    mkdir -p "$work/stalled"
    chmod 755 "$work/stalled"
    rm -f "$work/relay-in"
    mkfifo "$work/relay-in"
    "$relay" 3050 1 <"$work/relay-in" >"$work/relay.out" 2>&1 &
    relaypid=$!
    exec 4>"$work/relay-in"
    seen "$work/relay.out" '^port ' || { cat "$work/relay.out" >&2; fail "$way: the relay did not start"; }
    port=$(sed -n 's/^port //p' "$work/relay.out")
    settings "$work/stalled" "$server/$port" "$work/tcp/demo.fdb" "$user" UTF-8
    rm -f "$work/steps"
    mkfifo "$work/steps"
    env -u ISC_USER -u ISC_PASSWORD SORVANTI_TEST_TIMING=connect=3 \
        "$runner" --step "$work/stalled" 1 SILVA SILVA <"$work/steps" >"$work/out" 2>"$work/err" &
    pid=$!
    exec 3>"$work/steps"
    seen "$work/relay.out" '^stalled 1$' || fail "$way: the start-up login did not stall"
    dump "$way, during the stalled start-up login"
    ready 1
    grep -q '^start-up error=' "$work/out" || { cat "$work/out" >&2; fail "$way: the start-up login did not fail"; }
    dump "$way, after the start-up login was given up"
    echo >&3
    ready 2
    echo >&3
    ready 3
    [ "$(grep -c 'não respondeu a tempo' "$work/out")" -eq 2 ] ||
        { cat "$work/out" >&2; fail "$way: the searches did not time out"; }
    grep -q '^stalled 3$' "$work/relay.out" || fail "$way: the searches' logins did not stall"
    dump "$way, after two searches whose logins were given up"
    finish "$way"
    exec 4>&-
    wait "$relaypid"
    relaypid=""
}

# Over TCP: the server knows the user with another password at first, so
# the start-up login is refused; then the password is set to the file's.
"$demodb" "$work/tcp/demo.fdb" "$work/tcp/unused.INI" >/dev/null || fail "cannot make the database"
rm -f "$work/tcp/unused.INI"
chown -R firebird:firebird "$work/tcp/demo.fdb" || fail "cannot hand the database to the server's user"
isql "$server:$work/tcp/demo.fdb" "CREATE USER $user PASSWORD 'other-$$'; COMMIT;" ||
    { cat "$work/isql.out" >&2; fail "cannot create the user $user"; }
created=1
isql "$server:$work/tcp/demo.fdb" "GRANT SELECT ON CLIENTES TO USER $user; GRANT SELECT ON PAGAMENTOS TO USER $user; COMMIT;" ||
    { cat "$work/isql.out" >&2; fail "cannot grant $user the tables"; }
settings "$work/tcp" "$server" "$work/tcp/demo.fdb" "$user" UTF-8
right_password() {
    isql "$server:$work/tcp/demo.fdb" "ALTER USER $user PASSWORD '$password'; COMMIT;" ||
        { cat "$work/isql.out" >&2; fail "cannot set the password of $user"; }
}
run "TCP" "$work/tcp" right_password
stalled

# Embedded: the file is not there at start-up, then it is; the settings
# file in the other two encodings a Windows editor writes.
make_database() { "$demodb" "$work/embedded/demo.fdb" "$work/embedded/unused.INI" >/dev/null || fail "cannot make the database"; }
for encoding in WINDOWS-1252 UTF-16LE; do
    rm -f "$work/embedded/demo.fdb"
    settings "$work/embedded" "" "$work/embedded/demo.fdb" "SYSDBA" "$encoding"
    run "embedded, settings in $encoding" "$work/embedded" make_database
done

echo "PASS"
