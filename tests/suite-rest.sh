#!/bin/sh
# Runs every case of a Qt Test executable that none of the given parts runs,
# so that a suite split into parts side by side still runs each case once,
# a case added later included.
#   suite-rest.sh <executable> [part...]
# A part is a test function ("inputDuringASearchIsDropped") or one of its
# rows ("stopAtPointsOfALongFetch:embedded"), as Qt Test takes them.
set -eu
exe=$1
shift
parts=$(printf '%s\n' "$@")
# Each line: the test class, the function, the row's tag if it has rows.
cases=$("$exe" -datatags) || { echo "$exe -datatags failed" >&2; exit 1; }
set --
newline='
'
saved_ifs=$IFS
IFS=$newline
for line in $cases; do
    IFS=$saved_ifs
    rest=${line#* }
    function=${rest%% *}
    tag=""
    [ "$rest" = "$function" ] || tag=${rest#* }
    case=$function
    [ -z "$tag" ] || case=$function:$tag
    if ! printf '%s\n' "$parts" | grep -qxF -e "$function" -e "$case"; then
        set -- "$@" "$case"
    fi
    IFS=$newline
done
IFS=$saved_ifs
if [ $# -eq 0 ]; then
    echo "every case of $exe runs in a part of its own" >&2
    exit 0
fi
exec "$exe" "$@"
