#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) and runs each for a
# bounded time from its seed corpus. Any finding fails the step; the input
# that caused it is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_EACH=${FUZZ_SECONDS:-60}
root=$(pwd)
out=$root/build-fuzz
mkdir -p "$out"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEXTALK_FUZZ=ON -DTEXTALK_SANITIZE=address,undefined \
  -DBUILD_TESTING=OFF -DTEXTALK_BENCH=OFF >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
cmake --build build-fuzz -j"$(nproc)" --target fuzz_text fuzz_config fuzz_loader fuzz_lexicon fuzz_records fuzz_diphones >>"$out/build.log" 2>&1 \
  || { tail -50 "$out/build.log"; exit 1; }

findings=$out/findings
rm -rf "$findings"
mkdir -p "$findings"
# fuzz_one TARGET: fuzzes TARGET for SECONDS_EACH seconds; its report goes
# to build-fuzz/report-TARGET, and its status says whether it found anything.
fuzz_one() {
  local target=$1 work=$out/corpus-$1 log=$out/fuzz-$1.log report=$out/report-$1
  # Work on a copy: the committed seeds stay as they are.
  rm -rf "$work"
  cp -r "fuzz/corpus/$target" "$work"
  {
    echo "--- fuzz_$target for ${SECONDS_EACH}s"
    if ! "$out/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -close_fd_mask=3 -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" "$work" >"$log" 2>&1; then
      echo "fuzz_$target: FINDING"
      tail -60 "$log"
      for f in "$findings/$target"-*; do
        [ -e "$f" ] && { echo "input $f:"; od -A d -c "$f" | head -20; }
      done
      return 1
    fi
    # The last status line carries coverage (cov: edges, ft: features).
    local done_line runs speed edges cov ft
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    runs=$(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    speed=$(grep -E 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
    # cov counts the instrumented edges reached, out of all those linked in
    # (the whole card comes along with the speaker, reached or not).
    edges=$(sed -n 's/.*(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)
    cov=$(echo "$done_line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$done_line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    echo "fuzz_$target: $runs executions ($speed/s), edges $cov of $edges, features $ft, corpus $(ls "$work" | wc -l) inputs"
  } >"$report" 2>&1
}

# As many targets at once as there are cores, each on one; the reports are
# printed in the targets' order.
targets=(text config loader lexicon records diphones)
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$out/status-$target"
  { if fuzz_one "$target"; then echo 0; else echo 1; fi >"$out/status-$target"; } &
  running=$((running + 1))
done
wait
status=0
for target in "${targets[@]}"; do
  cat "$out/report-$target"
  [ "$(cat "$out/status-$target" 2>/dev/null)" = 0 ] || status=1
done
[ $status = 0 ] || exit 1

# Line coverage of each corpus as it stands after fuzzing, over the sources
# its target exercises.
cov=$root/build-fuzz-cov
CC=clang CXX=clang++ cmake -S . -B "$cov" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEXTALK_FUZZ=ON -DTEXTALK_FUZZ_COVERAGE=ON \
  -DBUILD_TESTING=OFF -DTEXTALK_BENCH=OFF >"$out/cov-build.log" 2>&1 || { cat "$out/cov-build.log"; exit 1; }
cmake --build "$cov" -j"$(nproc)" --target fuzz_text fuzz_config fuzz_loader fuzz_lexicon fuzz_records fuzz_diphones >>"$out/cov-build.log" 2>&1 \
  || { tail -50 "$out/cov-build.log"; exit 1; }
declare -A sources=(
  [text]="parse/reader.cpp parse/driver.cpp parse/words.cpp parse/word_cache.cpp parse/numbers.cpp parse/output.cpp match english saynum spellwor"
  [config]="config"
  [loader]="speech/sample_bank.cpp speech/speaker.cpp ultra/card.cpp ultra/wav_sink.cpp"
  [lexicon]="data/lexicon.cpp"
  [records]="formats/formats.cpp data/records.cpp data/fold.cpp data/notation.cpp data/punctuation.cpp"
  [diphones]="voice/diphone_db.cpp voice/diphone.cpp")
for target in text config loader lexicon records diphones; do
  LLVM_PROFILE_FILE="$out/cov-$target.profraw" "$cov/fuzz/fuzz_$target" -runs=0 -close_fd_mask=3 \
    "$out/corpus-$target" >"$out/cov-$target.log" 2>&1 || { tail -20 "$out/cov-$target.log"; exit 1; }
  llvm-profdata-14 merge -sparse -o "$out/cov-$target.profdata" "$out/cov-$target.profraw"
  paths=()
  for s in ${sources[$target]}; do
    if [ -d "$s" ]; then paths+=("$s"/*.cpp); else paths+=("$s"); fi
  done
  total=$(llvm-cov-14 report "$cov/fuzz/fuzz_$target" -instr-profile="$out/cov-$target.profdata" \
    "${paths[@]}" | awk '$1 == "TOTAL" { print "regions " $4 ", functions " $7 ", lines " $10 }')
  echo "fuzz_$target coverage of ${sources[$target]}: $total"
done
