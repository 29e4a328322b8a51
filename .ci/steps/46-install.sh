#!/usr/bin/env bash
# The installed program speaks from any folder: installed into a scratch
# prefix and run elsewhere with no TEXTALK_VOICE, it reads the installed
# voice and says nothing about sample files; its WAV rendering is the
# build's. Then the whole prefix is moved, and it still speaks, and folds
# UTF-8, with the modules of the prefix, and so does its library. A sample
# file in the current directory still comes first.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE

cmake --install "$BUILD" --prefix "$work/prefix" > /dev/null
text="Hello world, the installed program speaks."
printf '%s\n' "$text" > "$work/in.txt"
TEXTALK_VOICE=$PWD/$BUILD/voice TEXTALK_WAV=$work/build.wav "$BUILD/textalk" -v "$work/in.txt" "$work/build.ph" > /dev/null

status=0
mkdir "$work/elsewhere"
speak() {  # PROGRAM NAME: speaks in.txt from $work/elsewhere into NAME.wav
  (cd "$work/elsewhere" && TEXTALK_WAV=$work/$2.wav "$1" -v ../in.txt "../$2.ph" > "../$2.out" 2> "../$2.err")
  if [ "$(cat "$work/$2.out")" != "$(printf '\nLoading ultrasound...')" ] || [ -s "$work/$2.err" ]; then
    echo "FAIL: $2: messages:"; cat "$work/$2.out" "$work/$2.err"; status=1
  fi
  cmp -s "$work/$2.ph" "$work/build.ph" || { echo "FAIL: $2: the phoneme text differs"; status=1; }
}
speak "$work/prefix/bin/textalk" installed
cmp -s "$work/installed.wav" "$work/build.wav" || { echo "FAIL: the installed voice is not the build's"; status=1; }

mv "$work/prefix" "$work/moved"
speak "$work/moved/bin/textalk" moved
cmp -s "$work/moved.wav" "$work/build.wav" || { echo "FAIL: the moved prefix speaks otherwise"; status=1; }

# The moved prefix folds UTF-8 with its own module, as the build does.
printf 'caf\xc3\xa9 na\xc3\xafve\n' > "$work/utf8.txt"
fold() {  # PROGRAM OUT [INPUT]: the -v output of utf8.txt, no card
  TEXTALK_DEVICE=none TEXTALK_INPUT=${3:-utf8} "$1" -v "$work/utf8.txt" "$2" > /dev/null
}
fold "$BUILD/textalk" "$work/utf8-build.ph"
fold "$work/moved/bin/textalk" "$work/utf8-moved.ph" || { echo "FAIL: the moved prefix cannot fold UTF-8"; status=1; }
fold "$BUILD/textalk" "$work/bytes.ph" bytes
cmp -s "$work/utf8-moved.ph" "$work/utf8-build.ph" || { echo "FAIL: the moved prefix folds otherwise"; status=1; }
cmp -s "$work/utf8-build.ph" "$work/bytes.ph" && { echo "FAIL: the text shows no folding"; status=1; }
# So does the moved prefix's library, with the module in textalk/ beside it.
lib=$(dirname "$(find "$work/moved" -name 'libtextalk.so.0' -print -quit)")
LD_LIBRARY_PATH=$lib LD_DEBUG=libs LD_DEBUG_OUTPUT=$work/ld "$BUILD/tests/lib/lib_calls" utf8 "$(cat "$work/utf8.txt")"$'\n' \
  > "$work/utf8-library.out"
{ cat "$work/utf8-build.ph"; printf '\nno error\n'; } | cmp -s - "$work/utf8-library.out" \
  || { echo "FAIL: the moved prefix's library folds otherwise"; status=1; }
grep -q "calling init: $lib/textalk/textalk-fold.so" "$work"/ld.* \
  || { echo "FAIL: the moved prefix's library did not fold with its own module"; status=1; }

# The current directory comes first: its IY.sam (silence) is spoken, the
# installed voice gives the rest, as the build's voice with that one file
# replaced does.
cp -r "$BUILD/voice" "$work/voice"
head -c 2 /dev/zero > "$work/voice/IY.sam"
cp "$work/voice/IY.sam" "$work/elsewhere/IY.sam"
TEXTALK_VOICE=$work/voice TEXTALK_WAV=$work/silent-iy.wav "$BUILD/textalk" "$work/in.txt" /dev/null > /dev/null
speak "$work/moved/bin/textalk" cwd
cmp -s "$work/cwd.wav" "$work/silent-iy.wav" || { echo "FAIL: the sample file in the current directory was not used"; status=1; }
cmp -s "$work/cwd.wav" "$work/build.wav" && { echo "FAIL: the text has no IY to show it"; status=1; }
man=$work/moved/share/man/man1/textalk.1
grep -q "$work/prefix/share/textalk/voice" "$man" && ! grep -q '@TEXTALK_' "$man" \
  || { echo "FAIL: the manual page does not name the installed voice folder"; status=1; }
[ $status != 0 ] || echo "installed and moved prefixes speak with the installed voice"
exit $status
