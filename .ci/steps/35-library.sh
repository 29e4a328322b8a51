#!/usr/bin/env bash
# The library as others use it: installed into a prefix of its own, a C
# program built against it through pkg-config and through its CMake package,
# and the Python module with its tests and the Dask example, all from the
# prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TEXTALK_BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null

libdir=$(find "$prefix" -name textalk.pc -printf '%h\n' | head -1)
export PKG_CONFIG_PATH="$libdir"
libs=$(pkg-config --variable=libdir textalk)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/hello" examples/c/hello.c \
   $(pkg-config --cflags --libs textalk) -Wl,-rpath,"$libs"
out=$("$work/hello" "Dr. Smith paid \$3.50.")
echo "$out"
grep -qx 'dAAktER smIHTH pEYd THrIY dAAlAArz AAnd fIHftIY sEHnts pIYrIYAAd ' <<< "$(head -1 <<< "$out")"
grep -q ' samples, ' <<< "$out"

cmake -S examples/c -B "$work/hello-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_RPATH="$libs" > /dev/null
cmake --build "$work/hello-cmake" > /dev/null
[ "$("$work/hello-cmake/hello" "Dr. Smith paid \$3.50.")" = "$out" ]
echo "the C example built through pkg-config and find_package(textalk): same output"

# The Python module as installed, with Debian's python3.
python=/usr/bin/python3
pydir=$(find "$prefix" -type d -name dist-packages | head -1)
(cd python/tests &&
  PYTHONPATH="$pydir" TEXTALK_TEST_BINARY="$prefix/bin/textalk" \
  TEXTALK_TEST_VOICE="$prefix/share/textalk/voice" "$python" -m unittest test_textalk)
PYTHONPATH="$pydir" "$python" -c 'import textalk; s, r = textalk.render("Hello"); print(textalk.phonemes("Hello world.\nBye"), len(s), r)'
