#!/usr/bin/env bash
# The README's recipe across machines: GNU parallel hands blocks of a corpus
# to textalk over ssh, here to an sshd of the test's own on 127.0.0.1 with a
# key made for it, reached under two login entries; the result must be byte
# for byte that of one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
export TEXTALK_DEVICE=none
unset TEXTALK_WAV

work=$(mktemp -d)
sshd_pid=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
# a port of our own: the first free one from 22000 on
port=22000
while (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
CONFIG
cat > "$work/ssh_config" <<CONFIG
Host one two
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
CONFIG
mkdir -p /run/sshd
/usr/sbin/sshd -f "$work/sshd_config" -D -e 2> "$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
  ssh -F "$work/ssh_config" one true 2>/dev/null && break
  sleep 0.2
done
ssh -F "$work/ssh_config" two true || { cat "$work/sshd.log"; exit 1; }

bench/corpus.sh 4 > "$work/big.txt"
printf 'and $12.50 on the 3rd' >> "$work/big.txt"   # no newline at the end
textalk=$PWD/build/textalk

"$textalk" -v "$work/big.txt" "$work/single.txt" > /dev/null
parallel --will-cite --pipe --block 256k -k --ssh "ssh -F $work/ssh_config" -S 2/one,2/two \
  --joblog "$work/jobs" \
  "TEXTALK_DEVICE=none $textalk -v /dev/stdin /dev/fd/3 3>&1 >/dev/null" \
  < "$work/big.txt" > "$work/parallel.txt"
cmp "$work/single.txt" "$work/parallel.txt"
# both login entries took jobs
for host in one two; do
  awk -v h="$host" 'NR > 1 && $2 == h' "$work/jobs" | grep -q . || { echo "no job ran on $host"; exit 1; }
done
echo "ssh recipe: $(stat -c %s "$work/parallel.txt") bytes over two login entries, identical to one run"
