# What the shell-script suites share; sourced, not run.
# fail: the case failed. skip: what it needs is missing here (ctest's
# SKIP_RETURN_CODE 77), except in CI, which must run every case.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    [ "${CI:-}" = true ] && fail "$* (CI runs every test)"
    echo "SKIP: $*" >&2
    exit 77
}
