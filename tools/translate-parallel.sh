#!/usr/bin/env bash
# textalk -v of a large file on many cores, into one file, byte for byte
# what one run writes. textalk never looks across a line end, so the input
# is cut at line ends into blocks (four a job: a slow block holds up
# little); each job reads its block straight from the file and writes its
# phonemes to a file of its own. The parts are placed into the output while
# the other blocks are still being translated: a part's offset, the sum of
# the sizes before it, is known as soon as the parts before it are done,
# and then it is copied there and removed.
# Usage: tools/translate-parallel.sh INPUT OUTPUT [JOBS]
# (textalk from PATH, or TEXTALK=program; TEXTALK_DEVICE defaults to none)
set -euo pipefail
in=$1
out=$2
jobs=${3:-$(nproc)}
# the output is emptied before the jobs read the input
if [ "$in" -ef "$out" ]; then
  echo "Error: Output file is the input file." >&2
  exit 1
fi
export TEXTALK_DEVICE=${TEXTALK_DEVICE:-none}
parts=$(mktemp -d "$(dirname "$out")/.parts.XXXXXX")
trap 'rm -rf "$parts"' EXIT
# the names travel in the environment, so that no blank or quote in them
# reaches a command line
export IN=$in PARTS=$parts TEXTALK_PROGRAM=${TEXTALK:-textalk}

# block number, first byte, length: each block starts behind a newline
perl -e '
my ($path, $count) = @ARGV;
open my $f, "<:raw", $path or die "$path: $!\n";
my $size = -s $f;
my @starts = (0);
for my $k (1 .. $count - 1) {
    my $at = int($k * $size / $count);
    $at = $starts[-1] if $at < $starts[-1];
    seek $f, $at, 0 or die "$path: $!\n";
    <$f>;
    my $next = tell $f;
    push @starts, $next if $starts[-1] < $next && $next < $size;
}
push @starts, $size;
print $_ + 1, " $starts[$_] ", $starts[$_ + 1] - $starts[$_], "\n" for 0 .. $#starts - 1;
' "$in" $((jobs * 4)) > "$parts/blocks"

# Each job reports "number size" when its part is written (a short write to
# a pipe arrives whole); the parts are placed in order as the reports allow.
: > "$out"
place() {
  dd if="$PARTS/$1" of="$out" bs=4M seek="$2" oflag=seek_bytes conv=notrunc status=none
  rm -f "$PARTS/$1"
}
declare -A sizes
next=1
offset=0
copies=()
status=1
while read -r part size; do
  if [ "$part" = end ]; then
    status=$size
    break
  fi
  sizes[$part]=$size
  while [ -n "${sizes[$next]:-}" ]; do
    place "$next" "$offset" &
    copies+=($!)
    offset=$((offset + sizes[$next]))
    next=$((next + 1))
  done
done < <(xargs -P "$jobs" -L 1 sh -c '
  dd if="$IN" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=4M status=none |
    "$TEXTALK_PROGRAM" -v /dev/stdin "$PARTS/$1" > /dev/null &&
  echo "$1 $(stat -c %s "$PARTS/$1")"' sh < "$parts/blocks"; echo "end $?")
for copy in "${copies[@]}"; do
  wait "$copy" || status=1
done
[ "$next" -gt "$(wc -l < "$parts/blocks")" ] || status=1
exit "$status"
