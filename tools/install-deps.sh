#!/bin/sh
# Installs the Debian packages the program needs, only those missing.
#   tools/install-deps.sh run    to build and run the program
#   tools/install-deps.sh test   also the server, locales and tools the tests use
#   tools/install-deps.sh package   also what builds and checks the Debian package
#   tools/install-deps.sh windows   also the MinGW-w64 compiler of the Windows syntax pass
#   tools/install-deps.sh ci     also clang for the fuzz targets and clang-format
set -eu

want=${1:-run}
packages="cmake ninja-build g++ qt6-base-dev libgl-dev firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils fonts-liberation2 librsvg2-bin qt6-translations-l10n"
if [ "$want" = test ]; then
    # gnumeric and libreoffice-calc-nogui: spreadsheets (ssconvert, a
    # headless import) that read copied rows back.
    # at-spi2-core, dbus and the Atspi bindings: the accessibility bus a screen reader reads.
    packages="$packages firebird3.0-server xvfb xdotool x11-utils imagemagick locales gdb iproute2 procps gnumeric libreoffice-calc-nogui"
    packages="$packages at-spi2-core dbus python3-gi gir1.2-atspi-2.0"
    # A Wayland compositor that runs headless, and Qt's plugin for it.
    packages="$packages weston qt6-wayland"
    # poppler-utils: pdftotext, which reads saved PDFs back.
    packages="$packages poppler-utils"
fi
if [ "$want" = ci ]; then
    packages="$packages clang clang-format libclang-rt-14-dev"
fi
if [ "$want" = windows ]; then
    packages="$packages g++-mingw-w64-x86-64-posix"
fi
if [ "$want" = package ]; then
    packages="$packages dpkg-dev file lintian desktop-file-utils appstream debootstrap xvfb xdotool x11-utils imagemagick"
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "This needs root, and sudo is not installed here. As root, run:" >&2
        echo "    $(cd "$(dirname "$0")" && pwd)/install-deps.sh $want" >&2
        [ -z "$missing" ] || echo "(it installs:$missing)" >&2
        echo "then start this again." >&2
        exit 1
    fi
}

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    as_root apt-get update
    # The server's package asks for a password otherwise; it makes its own.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

if [ "$want" = test ]; then
    # The display-form tests compare texts under these locales; ja_JP has
    # no currency decimals, and under tr_TR the database client once could
    # not read its own configuration.
    for l in pt_BR en_US de_DE ja_JP tr_TR; do
        if ! locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8$"; then
            as_root sed -i "s/^# *\($l.UTF-8 UTF-8\)/\1/" /etc/locale.gen
            regen=1
        fi
    done
    if [ "${regen:-0}" = 1 ]; then as_root locale-gen; fi
fi
