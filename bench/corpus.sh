#!/usr/bin/env bash
# Writes about MB megabytes of test text to standard output, the same bytes
# for the same arguments.
#   usage: bench/corpus.sh [MB] [prose|words]    (defaults: 8, prose)
#   prose  ordinary English prose with numbers, money, ordinals, decimals
#          and punctuation: the licence texts every Debian system carries,
#          with the numbers mixed in by a fixed random sequence
#   words  random lower-case words of 3 to 12 letters, ten to a line, no
#          word twice: text on which a cache of words said before never
#          helps
set -euo pipefail
mb=${1:-8}
kind=${2:-prose}
limit=$((mb * 1048576))
case $kind in
words)
  awk -v limit="$limit" 'BEGIN {
    srand(20261218)
    bytes = 0
    while (bytes < limit) {
      line = ""
      for (k = 0; k < 10; k++) {
        do {
          n = 3 + int(rand() * 10)
          w = ""
          for (i = 0; i < n; i++) w = w sprintf("%c", 97 + int(rand() * 26))
        } while (w in seen)
        seen[w] = 1
        line = line (k ? " " : "") w
      }
      print line
      bytes += length(line) + 1
    }
  }'
  exit 0 ;;
prose) ;;
*) echo "corpus.sh: the kind is prose or words, not $kind" >&2; exit 2 ;;
esac
shopt -s nullglob
texts=(/usr/share/common-licenses/{GPL-3,GPL-2,LGPL-2.1,Apache-2.0,MPL-2.0,Artistic,GFDL-1.3})
[ ${#texts[@]} -gt 0 ] || { echo "corpus.sh: no texts under /usr/share/common-licenses" >&2; exit 1; }
cat "${texts[@]}" | awk -v limit="$limit" '
  { line[n++] = $0 }
  END {
    srand(20261218)
    m = split("in 1999|on the 21st|for $3.50|about 42 people|at 10am|3.14 times|$1,250.00 in all|the 2nd time|a 100th part|Dr. Smith said|by 12:30|page 7|U.S. law|well-known|x-ray|MP3 files|2.5kg|(see 4.2)|#17|50% of it|1,000 copies|$0.99 each|Mrs. Jones|the 3rd, 4th and 11th", extra, "|")
    bytes = 0
    while (bytes < limit) {
      for (i = 0; i < n && bytes < limit; i++) {
        s = line[i]
        if (s != "" && rand() < 0.5) {
          k = split(s, w, " ")
          p = int(rand() * k) + 1
          s = ""
          for (j = 1; j <= k; j++) {
            s = s (j > 1 ? " " : "") w[j]
            if (j == p) s = s " " extra[int(rand() * m) + 1]
          }
        }
        print s
        bytes += length(s) + 1
      }
    }
  }'
