#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder, lintian finds
# no error in it, dpkg installs it into a throw-away root (its own instdir
# and admindir, the dependencies checked against this system's package
# list; this system itself is left alone), and the installed program speaks
# into a WAV file what the build's speaks, folds UTF-8 with the installed
# modules, its manual page names the installed voice, and the installed
# Python module loads the installed library.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset TEXTALK_WAV TEXTALK_DEVICE TEXTALK_VOICE TEXTALK_LIBRARY LD_LIBRARY_PATH PYTHONPATH

(cd "$BUILD" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/out/textalk_*.deb)
[ -f "$deb" ] || { echo "FAIL: cpack made no package"; cat "$work/cpack.log"; exit 1; }
lintian --allow-root --fail-on error "$deb" || { echo "FAIL: lintian reports errors"; exit 1; }

status=0
fail() { echo "FAIL: $*"; status=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsndfile1 libportaudio2 libsoxr0 libicu; do
  grep -q "$lib" <<< "$depends" || fail "the package does not depend on $lib: $depends"
done
dpkg-deb -c "$deb" > "$work/contents"
for file in usr/bin/textalk usr/lib/libtextalk.so.0 usr/lib/textalk/textalk-fold.so \
            usr/lib/textalk/textalk-device.so usr/lib/textalk/textalk-wavfile.so \
            usr/share/textalk/voice/IY.sam usr/share/man/man1/textalk.1.gz \
            usr/share/doc/textalk/copyright usr/include/textalk.h usr/lib/python3/dist-packages/textalk/__init__.py; do
  grep -q " ./$file\( ->\|$\)" "$work/contents" || fail "the package lacks /$file"
done

# The throw-away root: an admindir that knows this system's packages (so the
# dependencies are checked); the maintainer scripts, which do nothing, run
# outside it, and the ldconfig trigger is left pending.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/updates" "$admin/info"
cp /var/lib/dpkg/status "$admin/status"
dpkg --instdir="$root" --admindir="$admin" --force-script-chrootless,not-root --no-triggers -i "$deb" \
  > "$work/dpkg.log" 2>&1 || { fail "dpkg cannot install the package:"; grep -v 'files list file' "$work/dpkg.log"; }
dpkg --admindir="$admin" -s textalk 2> /dev/null | grep -qx 'Status: install ok installed' \
  || fail "dpkg does not have the package installed"
dpkg-query -W textalk > /dev/null 2>&1 && fail "the package reached this system's own database"

printf 'Hello world, the packaged program speaks.\n' > "$work/in.txt"
TEXTALK_VOICE=$PWD/$BUILD/voice TEXTALK_WAV=$work/build.wav "$BUILD/textalk" "$work/in.txt" > /dev/null
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && TEXTALK_WAV=$work/out.wav "$root/usr/bin/textalk" ../in.txt > ../speak.out 2> ../speak.err) \
  || fail "the installed program failed: $(cat "$work/speak.err")"
[ -s "$work/speak.err" ] && fail "the installed program says: $(cat "$work/speak.err")"
cmp -s "$work/out.wav" "$work/build.wav" || fail "the installed program speaks otherwise than the build's"
printf 'caf\xc3\xa9\n' > "$work/utf8.txt"
TEXTALK_DEVICE=none TEXTALK_INPUT=utf8 "$root/usr/bin/textalk" -v "$work/utf8.txt" "$work/utf8-installed.ph" > /dev/null
TEXTALK_DEVICE=none TEXTALK_INPUT=utf8 "$BUILD/textalk" -v "$work/utf8.txt" "$work/utf8-build.ph" > /dev/null
cmp -s "$work/utf8-installed.ph" "$work/utf8-build.ph" || fail "the installed modules fold UTF-8 otherwise"
zcat "$root/usr/share/man/man1/textalk.1.gz" | grep -q '/usr/share/textalk/voice' \
  || fail "the manual page does not name the installed voice"
grep -qx 'License: MIT' "$root/usr/share/doc/textalk/copyright" || fail "the copyright file gives no MIT licence"
(cd "$work/elsewhere" && PYTHONPATH=$root/usr/lib/python3/dist-packages python3 -c '
import textalk, sys
assert textalk._lib._name.endswith("/usr/lib/libtextalk.so.0"), textalk._lib._name
sys.stdout.write(textalk.phonemes("Hello"))' > ../python.out 2>&1) || fail "the installed Python module: $(cat "$work/python.out")"
[ $status != 0 ] || echo "deb: $(basename "$deb") ($(stat -c %s "$deb") bytes) passes lintian, installs into a throw-away root and speaks"
exit $status
