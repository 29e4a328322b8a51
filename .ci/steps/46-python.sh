#!/usr/bin/env bash
# The Python package as pip installs it: into a fresh venv, from the source
# folder and from a wheel, with Debian's build tools only (no index), used
# from outside the source tree against a scratch prefix's library, found
# through TEXTALK_LIBRARY and through the loader's path; with neither, the
# ImportError names where it looked.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
PYTHON=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE TEXTALK_LIBRARY LD_LIBRARY_PATH

cmake --install "$BUILD" --prefix "$work/prefix" > /dev/null
lib=$(dirname "$(find "$work/prefix" -name 'libtextalk.so.*' -print -quit)")
printf 'Hello world.\nDr. Smith paid $3.50.\n' > "$work/in.txt"
TEXTALK_DEVICE=none "$BUILD/textalk" -v "$work/in.txt" "$work/want.ph" > /dev/null

status=0
fail() { echo "FAIL: $*"; status=1; }
# Debian's setuptools and wheel come from the system's site-packages; the
# package itself only from the venv.
venv() {  # NAME: a fresh venv in $work/NAME
  "$PYTHON" -m venv --system-site-packages "$work/$1"
  if (cd "$work" && "$work/$1/bin/python" -c 'import textalk' 2> /dev/null); then
    fail "$1: the fresh venv imports textalk before it is installed"
  fi
}
check() {  # NAME: the venv's textalk, run from $work, says what the program says
  local script='
import sys, textalk
sys.stdout.write(textalk.phonemes(open("in.txt").read()))
samples, rate = textalk.render(["Hello", "Bye"])[1]
assert rate == 9000 and len(samples) > 1000, (rate, len(samples))
assert textalk.__version__ == textalk.version()
print(textalk.__file__, file=sys.stderr)'
  for how in "TEXTALK_LIBRARY=$lib/libtextalk.so.0" "LD_LIBRARY_PATH=$lib"; do
    (cd "$work" && env "$how" "$work/$1/bin/python" -c "$script" > "$1.ph" 2> "$1.err") \
      || { fail "$1 with $how:"; cat "$work/$1.err"; continue; }
    cmp -s "$work/$1.ph" "$work/want.ph" || fail "$1 with $how: the phonemes differ from the program's"
    grep -q "^$work/$1/lib/.*/site-packages/textalk/__init__.py$" "$work/$1.err" \
      || fail "$1 with $how: imported from elsewhere: $(cat "$work/$1.err")"
  done
  "$work/$1/bin/pip" show textalk > "$work/$1.show"
  grep -qx "License: MIT" "$work/$1.show" || fail "$1: pip show gives no MIT licence"
  [ -f "$(dirname "$(grep -m1 site-packages "$work/$1.err")")/py.typed" ] || fail "$1: no py.typed"
}

venv source
"$work/source/bin/pip" install -q --no-index --no-build-isolation ./python
check source
(cd "$work" && TEXTALK_LIBRARY=$work/nowhere "$work/source/bin/python" -c 'import textalk' 2> no-library.err) \
  && fail "imported with no library"
grep -q "ImportError: textalk: cannot load libtextalk.so.0" "$work/no-library.err" \
  && grep -q "$work/nowhere, from TEXTALK_LIBRARY: no such file" "$work/no-library.err" \
  || { fail "the ImportError does not name what it looked for:"; cat "$work/no-library.err"; }

"$PYTHON" -m build --no-isolation --wheel --outdir "$work/dist" python > "$work/build.log" 2>&1 \
  || { cat "$work/build.log"; exit 1; }
venv wheel
"$work/wheel/bin/pip" install -q --no-index "$work"/dist/textalk-*.whl
check wheel
[ $status != 0 ] || echo "pip: the package from the source folder and from a wheel speaks from a fresh venv"
exit $status
