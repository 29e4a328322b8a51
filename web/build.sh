#!/usr/bin/env bash
# Builds the WebAssembly module with Debian's emscripten: the translator,
# the card and the voice, with the library's calls, in one JavaScript file
# (the WebAssembly inside it) that defines createTextalk(), and the npm
# package's other files beside it. The sources, their definitions and the
# folding table are those the native build makes in BUILD/web/.
#   web/build.sh [BUILD [OUTDIR]]      (defaults: build, BUILD/web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/web}
[ -f "$build/web/sources.txt" ] || { echo "build.sh: configure $build with cmake first" >&2; exit 1; }
[ -f "$build/web/fold_table.cpp" ] || { echo "build.sh: build $build with cmake first (it makes the folding table)" >&2; exit 1; }
mkdir -p "$out"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
version=$(sed -n 's/^project(textalk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mapfile -t sources < "$build/web/sources.txt"
mapfile -t definitions < <(grep -v '^$' "$build/web/definitions.txt")
sources+=(lib/textalk.cpp web/module.cpp web/fold_web.cpp)

# -ffp-contract=off: the voice's samples are the same bytes as the native build's.
em++ -std=c++20 -Oz -flto -ffp-contract=off -Wall -Wextra -I. -Iinclude \
  -DTEXTALK_VERSION_STRING="\"$version\"" "${definitions[@]}" \
  -sMODULARIZE=1 -sEXPORT_NAME=createTextalk -sSINGLE_FILE=1 \
  -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=1 \
  -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString \
  --post-js web/api.js \
  "${sources[@]}" -o "$out/textalk.js"
ls -l "$out/textalk.js"

# What `npm pack "$out"` makes the npm package of.
sed "s/@VERSION@/$version/" web/package.json.in > "$out/package.json"
cp web/README.npm.md "$out/README.md"
cp web/textalk.mjs web/index.d.ts web/index.d.mts "$out/"
cp LICENSE "$out/"
