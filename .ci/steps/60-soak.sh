#!/usr/bin/env bash
# 1 GB of generated text through textalk -v: flat memory, nothing lost.
set -euo pipefail
cd "$(dirname "$0")/../.."
soak/soak -b build -s "${SOAK_BYTES:-1000000000}"
