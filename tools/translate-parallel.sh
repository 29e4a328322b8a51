#!/usr/bin/env bash
# textalk -v of a large file on many cores, into one file, byte for byte
# what one run writes. textalk never looks across a line end, so the input
# is cut at line ends into blocks (four a job: a slow block holds up
# little); each job reads its block straight from the file and writes its
# phonemes to a file of its own; then, again in parallel, each part is
# copied into the output at its offset, the sum of the sizes before it.
# Usage: tools/translate-parallel.sh INPUT OUTPUT [JOBS]
# (textalk from PATH, or TEXTALK=program; TEXTALK_DEVICE defaults to none)
set -euo pipefail
in=$1
out=$2
jobs=${3:-$(nproc)}
textalk=${TEXTALK:-textalk}
export TEXTALK_DEVICE=${TEXTALK_DEVICE:-none}
parts=$(mktemp -d "$(dirname "$out")/.parts.XXXXXX")
trap 'rm -rf "$parts"' EXIT

# block number, first byte, length: each block starts behind a newline
python3 - "$in" $((jobs * 4)) > "$parts/blocks" <<'PY'
import os, sys
path, count = sys.argv[1], int(sys.argv[2])
size = os.path.getsize(path)
starts = [0]
with open(path, "rb") as f:
    for k in range(1, count):
        f.seek(max(k * size // count, starts[-1]))
        f.readline()
        if starts[-1] < f.tell() < size:
            starts.append(f.tell())
starts.append(size)
for number, (start, end) in enumerate(zip(starts, starts[1:]), 1):
    print(number, start, end - start)
PY

parallel --will-cite --colsep ' ' -j"$jobs" \
  "dd if='$in' iflag=skip_bytes,count_bytes skip={2} count={3} bs=4M status=none |
   $textalk -v /dev/stdin $parts/{1} > /dev/null" < "$parts/blocks"

# each part at the sum of the sizes before it
(cd "$parts" && stat -c '%n %s' $(cut -d' ' -f1 blocks)) |
  awk '{ print $1, offset + 0; offset += $2 } END { print offset + 0 > "/dev/stderr" }' \
  > "$parts/offsets" 2> "$parts/total"
: > "$out"
truncate -s "$(cat "$parts/total")" "$out"
# (file names made by mktemp hold no blanks; the output's name is passed apart)
sed "s|^|$parts/|" "$parts/offsets" | OUT=$out xargs -P "$jobs" -L 1 sh -c \
  'exec dd if="$1" of="$OUT" bs=4M seek="$2" oflag=seek_bytes conv=notrunc status=none' sh
