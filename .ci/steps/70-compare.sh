#!/usr/bin/env bash
# A smoke run of the side-by-side benchmark on tiny inputs, so that the
# script keeps working; its figures mean nothing at this size.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/compare -b build -q
