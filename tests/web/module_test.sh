#!/usr/bin/env bash
# The WebAssembly module built from this build's sources into a scratch
# folder, packed with npm, installed offline and used under node: what any
# change to the sources must keep building and giving the program's bytes.
#   tests/web/module_test.sh BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$here/../../web/build.sh" "$build" "$out" | tail -1
bash "$here/npm_test.sh" "$out" "$build/textalk" "$build/voice"
