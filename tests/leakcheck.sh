#!/bin/sh
# Starts the program's window on a fresh demo database, runs ten searches
# and closes it, then closes it once in the middle of a search, under
# LeakSanitizer; any leak of the program's own fails.
#   leakcheck.sh <demo-db tool> <search runner> <work folder> <suppressions> <search session>
set -u
# The sanitizer runtime's record of dynamic TLS guesses at glibc's block
# header and, when a block happens to sit 16 bytes into a page, hands its
# tracer a made-up range that it then crashes on; the blocks are heap
# memory that stays reachable through glibc's own vector anyway.
options=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
tool=$1 runner=$2 work=$3 suppressions=$4 session=$5
rm -rf "$work"
mkdir -p "$work"
ASAN_OPTIONS=detect_leaks=0 "$tool" "$work/demo.fdb" "$work/Sorvanti.INI" >/dev/null
ASAN_OPTIONS=$options LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=1" \
    "$runner" "$work" 5 "" "SILVA"
status=$?
if [ $status -eq 0 ]; then
    ASAN_OPTIONS=$options LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=1" \
        "$session" "$work" 0
    status=$?
fi
rm -rf "$work"
exit $status
