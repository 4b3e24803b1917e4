#!/bin/sh
# Each folder of src/ may include only its own headers and those of the
# folders below it: core <- regional <- settings, firebird <- payments <- ui.
set -eu
src=$(cd "$(dirname "$0")/../src" && pwd)
allowed() {
    case $1 in
    core) echo "core" ;;
    regional) echo "core regional" ;;
    settings) echo "core regional settings" ;;
    firebird) echo "core regional firebird" ;;
    payments) echo "core regional settings firebird payments" ;;
    ui) echo "core regional settings firebird payments ui" ;;
    esac
}
status=0
for dir in core regional settings firebird payments ui; do
    ok=$(allowed "$dir")
    for file in $(find "$src/$dir" -name '*.h' -o -name '*.cpp'); do
        for used in $(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u); do
            case " $ok " in
            *" $used "*) ;;
            *) echo "${file#"$src"/} includes a header of $used/"; status=1 ;;
            esac
        done
    done
done
exit $status
