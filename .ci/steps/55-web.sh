#!/usr/bin/env bash
# The web page and the npm package: the WebAssembly module built with
# Debian's emscripten, the page checked in headless Chromium against the
# program, and the npm package installed offline and used under node.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TEXTALK_BUILD:-build}
web/build.sh "$build" build-web
/usr/bin/python3 tests/web/browser_test.py build-web/textalk.js "$build/textalk" "$build/voice"
bash tests/web/npm_test.sh build-web "$build/textalk" "$build/voice"
