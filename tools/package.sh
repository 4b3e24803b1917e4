#!/bin/sh
# Builds the Debian package and checks it: desktop entry and AppStream data
# validated, lintian without errors. With --clean-install (as root) it also
# installs the package without its Recommends on a clean Debian 12 made with
# debootstrap, runs its --version and --check, checks that its message box
# is drawn in a proportional font, starts it from its launcher as an
# ordinary user on a local database, searches, starts it a second time
# (which hands over), and removes and purges it again, checking that nothing
# of it is left.
#   tools/package.sh [--clean-install]
# The package is left in build-deb/ (PACKAGE_BUILD_DIR).
set -eu
cd "$(dirname "$0")/.."
clean=0
[ "${1:-}" = --clean-install ] && clean=1

tools/install-deps.sh package
build=${PACKAGE_BUILD_DIR:-build-deb}
# Debian's hardening flags (fortified functions, full RELRO, PIE).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_INSTALL_PREFIX=/usr -DSORVANTI_SETTINGS_FILE=/etc/sorvanti/Sorvanti.INI >/dev/null
cmake --build "$build"
build=$(cd "$build" && pwd)
rm -f "$build"/sorvanti_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/sorvanti_*.deb)
echo "== built $deb"
dpkg-deb --field "$deb" Depends

echo "== validators"
staged=$build/staged
rm -rf "$staged"
dpkg-deb -x "$deb" "$staged"
desktop-file-validate "$staged"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$staged"/usr/share/metainfo/*.metainfo.xml
# Kept warning: initial-upload-closes-no-bugs (the package is not uploaded to Debian).
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"
echo "validators passed"

[ "$clean" = 1 ] || exit 0

echo "== a clean Debian 12: install, start as an ordinary user, remove"
[ "$(id -u)" -eq 0 ] || { echo "--clean-install needs root (debootstrap and chroot)" >&2; exit 1; }
base=$build/debian12-base
root=$build/debian12-run
if [ ! -x "$base/usr/bin/apt-get" ]; then
    rm -rf "$base"
    mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    debootstrap --variant=minbase bookworm "$base" "${mirror:-http://deb.debian.org/debian}" >"$build/debootstrap.log" 2>&1 ||
        { tail -20 "$build/debootstrap.log" >&2; exit 1; }
    # The machine's own Debian sources, for updates and security fixes too.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$base/etc/apt/sources.list.d/"
        rm -f "$base/etc/apt/sources.list"
    fi
fi
rm -rf "$root"
cp -a "$base" "$root"

display=""
xvfb=""
app=""
passed=0
finish() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    for m in dev/shm proc; do umount "$root/$m" 2>/dev/null || true; done
    # A passed run leaves only the clean base, kept for the next one.
    if [ "$passed" = 1 ] && ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap finish EXIT
trap 'exit 1' INT TERM
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_maria() {
    chroot "$root" setpriv --reuid=maria --regid=maria --init-groups \
        env -i PATH=/usr/bin:/bin HOME=/home/maria LANG=C.UTF-8 DISPLAY="$display" "$@"
}
# The same in the background, output to a log, with $app the program's own
# process: a function put in the background is a shell of its own, which a
# kill would end without the program.
start_as_maria() {
    log=$1
    shift
    chroot "$root" setpriv --reuid=maria --regid=maria --init-groups \
        env -i PATH=/usr/bin:/bin HOME=/home/maria LANG=C.UTF-8 DISPLAY="$display" "$@" >"$log" 2>&1 &
    app=$!
}

cp "$deb" "$root/tmp/"
in_root apt-get update -qq
# Only what the package depends on: the bare desktop it must work on.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
    >"$build/clean-install.log" 2>&1 ||
    { tail -30 "$build/clean-install.log" >&2; exit 1; }
in_root dpkg -L sorvanti > "$build/clean-files.txt"
echo "installed: $(wc -l < "$build/clean-files.txt") paths"

# An ordinary user with a demo database in the home folder; the settings in
# /etc/sorvanti, readable by the group of the program's users only.
in_root useradd --create-home --shell /bin/sh maria
# The lock folder as the server package leaves it, closed to maria.
in_root useradd --system --no-create-home firebird
in_root install -d -o firebird -g firebird -m 0770 /tmp/firebird
in_root groupadd --system sorvanti
in_root usermod --append --groups sorvanti maria
cp "$build/tools/sorvanti-demo-db" "$root/tmp/"
as_maria /tmp/sorvanti-demo-db /home/maria/demo.fdb /home/maria/Sorvanti.INI >/dev/null
cp "$root/home/maria/Sorvanti.INI" "$root/etc/sorvanti/Sorvanti.INI"
in_root chgrp sorvanti /etc/sorvanti/Sorvanti.INI
in_root chmod 640 /etc/sorvanti/Sorvanti.INI

# The launcher passes the arguments on; these need no display.
version=$(as_maria env -u DISPLAY sorvanti --version)
[ "$version" = "sorvanti $(dpkg-deb --field "$deb" Version | sed 's/-[^-]*$//')" ] ||
    { echo "sorvanti --version printed '$version'" >&2; exit 1; }
as_maria env -u DISPLAY sorvanti --check >"$build/clean-check.log" 2>&1 ||
    { echo "sorvanti --check failed:" >&2; cat "$build/clean-check.log" >&2; exit 1; }
grep -q '^ok: [1-9][0-9]* payments$' "$build/clean-check.log" ||
    { cat "$build/clean-check.log" >&2; exit 1; }
echo "launcher: $version; --check: $(grep '^ok:' "$build/clean-check.log")"

. tools/xvfb.sh
start_xvfb
export DISPLAY="$display"

# A start that fails shows its box; with only the fonts the package depends
# on, fontconfig's sans-serif is a fixed-pitch face, and the box must not be.
settings=$root/etc/sorvanti/Sorvanti.INI
cp -p "$settings" "$build/clean-settings.saved"
sed -i 's|^local=.*|local=/home/maria/missing.fdb|' "$settings"
start_as_maria "$build/clean-box.log" env QT_LOGGING_RULES=sorvanti.fonts.info=true sorvanti
timeout 30 xdotool search --sync --onlyvisible --name "Erro ao Iniciar" >/dev/null ||
    { echo "the failed start showed no box" >&2; cat "$build/clean-box.log" >&2; exit 1; }
sleep 1
import -window root "$build/clean-box.png"
font=$(sed -n 's/^sorvanti\.fonts: StartupErrorBox font: //p' "$build/clean-box.log")
case $font in
*" proportional") ;;
*) echo "the box's font is '$font', not proportional; see $build/clean-box.png" >&2; exit 1 ;;
esac
kill "$app"
wait "$app" || { echo "SIGTERM with the box up did not end the program with status 0" >&2; exit 1; }
app=""
cp -p "$build/clean-settings.saved" "$settings"
echo "the box is drawn in $font ($build/clean-box.png)"

start_as_maria "$build/clean-run.log" sorvanti
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Trabalhando com o inner join" | head -1) ||
    { echo "the window did not open" >&2; cat "$build/clean-run.log" >&2; exit 1; }
sleep 1
if xdotool search --onlyvisible --name "Erro ao Iniciar" >/dev/null 2>&1; then
    echo "the installed program showed 'Erro ao Iniciar'" >&2
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 60)) $((Y + 45)) click 1
xdotool type --delay 20 SILVA
xdotool key Return
sleep 2
import -window root "$build/clean-install.png"
# Any other window of the program (its error box is captioned "Sorvanti").
others=$(xdotool search --onlyvisible --name "Sorvanti|Erro" 2>/dev/null | grep -vx "$window" || true)
if [ -n "$others" ]; then
    echo "the search showed a message box; see $build/clean-install.png" >&2
    exit 1
fi
echo "window opened on the demo database without 'Erro ao Iniciar'; search done ($build/clean-install.png)"
# A second start on the same file brings that window to the front and ends.
as_maria timeout 20 sorvanti >>"$build/clean-run.log" 2>&1 ||
    { echo "a second start did not end with status 0" >&2; cat "$build/clean-run.log" >&2; exit 1; }
[ "$(xdotool search --onlyvisible --name "Trabalhando com o inner join" | wc -l)" = 1 ] ||
    { echo "a second start opened a second window" >&2; exit 1; }
echo "a second start handed over to the running window"
kill "$app"
wait "$app" 2>/dev/null || true
app=""
lock=$(find "$root/home/maria" -type d -name firebird-lock | head -1)
[ -n "$lock" ] || { echo "no lock folder of the user's own was made" >&2; exit 1; }
echo "the engine's locks were in ${lock#"$root"} (mode $(stat -c %a "$lock"))"

in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq sorvanti >>"$build/clean-install.log" 2>&1
left=""
while read -r path; do
    case $path in /etc/sorvanti|/etc/sorvanti/*) continue ;; esac
    if [ ! -d "$root$path" ] && { [ -e "$root$path" ] || [ -L "$root$path" ]; }; then left="$left $path"; fi
done < "$build/clean-files.txt"
[ -z "$left" ] || { echo "left after removal:$left" >&2; exit 1; }
[ -d "$root/usr/lib/sorvanti" ] && { echo "left after removal: /usr/lib/sorvanti" >&2; exit 1; }
echo "removed: only the settings file is kept (a conffile, until purge)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sorvanti >>"$build/clean-install.log" 2>&1
[ ! -e "$root/etc/sorvanti" ] || { echo "left after purge: /etc/sorvanti" >&2; exit 1; }
if in_root dpkg -s sorvanti >/dev/null 2>&1; then echo "dpkg still knows sorvanti" >&2; exit 1; fi
echo "purged: nothing of the package is left"
passed=1
