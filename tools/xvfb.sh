# Sourced by the tools that need a virtual screen: start_xvfb starts Xvfb on
# a display number it picks itself (-displayfd: one that is free) and sets
# $display and $xvfb (its process id); the caller stops it.
start_xvfb() {
    numberfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    xvfb=$!
    # Xvfb writes the number once it accepts connections.
    for _ in $(seq 1 100); do
        [ -s "$numberfile" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    display=:$(cat "$numberfile")
    rm -f "$numberfile"
    [ "$display" != : ] || { echo "Xvfb did not start" >&2; return 1; }
}
