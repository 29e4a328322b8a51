#!/usr/bin/env bash
# Packs the module with npm, installs the package offline into a new
# project, and runs tests/web/npm.test.js there under node's test runner.
#   tests/web/npm_test.sh WEB_BUILD TEXTALK VOICE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$1" && pwd)
program=$(realpath "$2")
voice=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$web" > /dev/null)
tarball=$(ls "$work"/textalk-*.tgz)
echo "$(basename "$tarball"): $(stat -c %s "$tarball") bytes"
mkdir "$work/project"
cd "$work/project"
echo '{"name": "uses-textalk", "version": "1.0.0", "private": true}' > package.json
npm install --offline --no-audit --no-fund --silent "$tarball"
cp "$here/npm.test.js" .
TEXTALK_TEST_BINARY=$program TEXTALK_TEST_VOICE=$voice TEXTALK_TEST_CASES=$here/fold_cases.txt \
  node --test npm.test.js
