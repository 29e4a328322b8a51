#!/usr/bin/env bash
# Writes about MB megabytes of ordinary English prose with numbers, money,
# ordinals, decimals and punctuation to standard output. The prose is the
# licence texts every Debian system carries; the numbers are mixed in by a
# fixed random sequence, so the same MB gives the same bytes.
#   usage: bench/corpus.sh [MB]    (default 8)
set -euo pipefail
mb=${1:-8}
shopt -s nullglob
texts=(/usr/share/common-licenses/{GPL-3,GPL-2,LGPL-2.1,Apache-2.0,MPL-2.0,Artistic,GFDL-1.3})
[ ${#texts[@]} -gt 0 ] || { echo "corpus.sh: no texts under /usr/share/common-licenses" >&2; exit 1; }
cat "${texts[@]}" | awk -v limit=$((mb * 1048576)) '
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
