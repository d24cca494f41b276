#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a user gets: the
# binary in bin/, the manual page in share/man/man1/, and a page that man and
# groff render without a single warning.
#   check_install.sh CMAKE BUILD_DIR PREFIX
set -euo pipefail
cmake_command="$1"
build_dir="$2"
prefix="$3"
python="${4:-}"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rm -rf "$prefix"
"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null

binary="$prefix/bin/pipeval"
page="$prefix/share/man/man1/pipeval.1"
[ -f "$binary" ] && [ -x "$binary" ] || fail "$binary is missing or not executable"
[ -f "$page" ] || fail "$page is missing"
if [ ! -f "$page" ]; then
    echo "$failures failed"
    exit 1
fi

# man-db renders the page as a user's man would; groff alone, with every
# warning, checks the roff itself.
export LC_ALL=C.UTF-8
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if MANWIDTH=80 man -l --warnings "$page" >"$scratch/page.txt" 2>"$scratch/man.err"; then
    [ -s "$scratch/man.err" ] && fail "man -l warns: $(cat "$scratch/man.err")"
else
    fail "man -l failed: $(cat "$scratch/man.err")"
fi
if groff -man -ww -z "$page" 2>"$scratch/groff.err"; then
    [ -s "$scratch/groff.err" ] && fail "groff warns: $(cat "$scratch/groff.err")"
else
    fail "groff failed: $(cat "$scratch/groff.err")"
fi

# The sections a reader looks for, and a NAME line that whatis can index.
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^$heading\$" "$scratch/page.txt" || fail "the rendered page has no $heading section"
done
whatis_line="$(lexgrog "$page" 2>&1 || true)"
case "$whatis_line" in
    *'"pipeval - '*) ;;
    *) fail "lexgrog cannot read the NAME line: $whatis_line" ;;
esac
# No rendered line is wider than the 80 columns asked for.
width="$(wc -L <"$scratch/page.txt")"
[ "$width" -le 80 ] || fail "the page renders lines $width columns wide"

# The Python package: in <prefix>/lib/python3.X/dist-packages, importable from
# there, with its stubs.
if [ -n "$python" ]; then
    version="$("$python" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')"
    package="$prefix/lib/python$version/dist-packages/pipeval"
    for f in __init__.py __init__.pyi dask.py dask.pyi _pipeval.pyi py.typed; do
        [ -f "$package/$f" ] || fail "$package/$f is missing"
    done
    ls "$package"/_pipeval.cpython-*.so >/dev/null 2>&1 || fail "no extension module in $package"
    # PIPEVAL_PYTHON_PRELOAD: the sanitizers' run-times, for a sanitized build.
    found="$(cd / && LD_PRELOAD="${PIPEVAL_PYTHON_PRELOAD:-}" ASAN_OPTIONS=detect_leaks=0 \
        PYTHONPATH="$prefix/lib/python$version/dist-packages" "$python" -c \
        'import pipeval, pipeval.dask; print(pipeval.__file__, pipeval.assess(1000, 24, .375, 52000, .72, .1, 6).Psafe)' 2>&1)" ||
        fail "the installed package does not import: $found"
    case "$found" in
        "$package/__init__.py 1159.0") ;;
        *) fail "the installed package answers: $found" ;;
    esac
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "install layout and manual page: ok"
