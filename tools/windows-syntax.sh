#!/bin/sh
# A syntax-only compile for Windows of every source file in src/ that is not
# a *_unix.cpp or *_linux.cpp, so that nothing POSIX-only slips into the
# shared code and the *_windows.cpp files keep compiling: MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix, installed when missing) against the system's
# Qt and Firebird headers, with the -DWIN32 -D_WIN32 a Windows compiler gives.
#
# The Qt headers are those of the Linux build. Qt takes the platform from the
# compiler's own macros (_WIN32, __MINGW32__), not from its qconfig.h, which
# holds only feature switches; none of those the program's sources meet
# differs for Windows, so they are used as they are, with no shim. They come
# in with -isystem so that their Linux-built export declarations do not
# bury our errors in dllimport warnings. The Firebird headers sit in
# /usr/include beside the host's C library, so they are reached through
# links in a folder of their own, and MinGW's C library is the one used.
# The form's ui_principal.h is made with uic, as the build makes it; moc's
# output is compiled on its own and no source includes it.
set -eu
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null 2>&1 || tools/install-deps.sh windows

qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
uic=$(pkg-config --variable=libexecdir Qt6Core 2>/dev/null || echo /usr/lib/qt6/libexec)/uic

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvanti-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
for header in /usr/include/ibase.h /usr/include/iberror.h /usr/include/firebird; do
    ln -s "$header" "$work/"
done
"$uic" src/ui/principal.ui -o "$work/ui_principal.h"

# What the build passes on its command line: the program's version.
version=$(sed -n 's/^project(SorvantiPaymentLookup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

files=$(find src -name '*.cpp' ! -name '*_unix.cpp' ! -name '*_linux.cpp' | sort)
echo "Windows syntax pass: $(echo "$files" | wc -l) files"
echo "$files" | xargs -P 4 -n 1 "$cxx" -fsyntax-only -std=c++20 -DWIN32 -D_WIN32 -DSORVANTI_VERSION="\"$version\"" -Isrc -I"$work" \
    -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets" -isystem "$qt/QtPrintSupport" -isystem "$qt/QtNetwork" ||
    { echo "Windows syntax pass: failed" >&2; exit 1; }
echo "Windows syntax pass: every file compiles"
