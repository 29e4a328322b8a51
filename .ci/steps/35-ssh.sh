#!/usr/bin/env bash
# The recipe across machines as docs/many-cores.md gives it: GNU parallel
# hands blocks of a corpus to textalk over ssh, here to an sshd of the
# test's own on 127.0.0.1 with a key made for it, reached under two login
# entries; the result must be byte for byte that of one run. The hosts need
# the program on the PATH of a non-interactive command: on one port the
# sshd puts the build there, on the other it does not, and there the recipe
# works with --env PATH and fails without.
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
# ports of our own: the first two free ones from 22000 on
free_port() {
  local p=$1
  while (echo > "/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}
port=$(free_port 22000)
on_path=$(free_port $((port + 1)))
cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
Port $on_path
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Match LocalPort $on_path
  SetEnv PATH=$PWD/build:/usr/bin:/bin
CONFIG
cat > "$work/ssh_config" <<CONFIG
Host one two
  Port $on_path
Host off1 off2
  Port $port
Host *
  HostName 127.0.0.1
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
[ "$(ssh -F "$work/ssh_config" one command -v textalk)" = "$PWD/build/textalk" ] \
  || { echo "the sshd does not put the build on the PATH"; exit 1; }
installed=$(ssh -F "$work/ssh_config" off1 command -v textalk || true)

bench/corpus.sh 4 > "$work/big.txt"
printf 'and $12.50 on the 3rd' >> "$work/big.txt"   # no newline at the end
# the command exactly as the page gives it
recipe='TEXTALK_DEVICE=none textalk -v /dev/stdin /dev/fd/3 3>&1 >/dev/null'
grep -qF "'$recipe' < big.txt > big.ph" docs/many-cores.md \
  || { echo "docs/many-cores.md no longer gives the recipe tested here"; exit 1; }
build/textalk -v "$work/big.txt" "$work/single.txt" > /dev/null
across() {  # NAME HOSTS [parallel's options]: the recipe on those hosts
  local name=$1 hosts=$2
  shift 2
  parallel --will-cite --pipe --block 256k -k --ssh "ssh -F $work/ssh_config" -S "$hosts" \
    --joblog "$work/$name.jobs" "$@" "$recipe" < "$work/big.txt" > "$work/$name.txt" 2> "$work/$name.err"
}
check() {  # NAME HOST...: the same bytes as one run, and every host took jobs
  local name=$1
  shift
  cmp "$work/single.txt" "$work/$name.txt" || { echo "$name:"; cat "$work/$name.err"; exit 1; }
  for host in "$@"; do
    awk -v h="$host" 'NR > 1 && $2 == h' "$work/$name.jobs" | grep -q . || { echo "$name: no job ran on $host"; exit 1; }
  done
}

# The program on the remote PATH: the recipe as it stands.
across on-path 2/one,2/two
check on-path one two
if [ -n "$installed" ]; then
  echo "ssh recipe: $(stat -c %s "$work/on-path.txt") bytes over two login entries, identical to one run;" \
    "this machine has $installed on every PATH, so the runs without the build on it are left out"
  exit 0
fi
# Not on it: --env PATH carries this PATH to the hosts.
PATH=$PWD/build:$PATH across env-path 2/off1,2/off2 --env PATH
check env-path off1 off2
# Not on it, and no --env PATH: the jobs fail, as the page says.
if PATH=$PWD/build:$PATH across no-path 1/off1 --halt now,fail=1; then
  echo "the recipe worked with the program on no remote PATH"; exit 1
fi
grep -q "textalk: command not found" "$work/no-path.err" && awk 'NR == 2 && $7 == 127' "$work/no-path.jobs" | grep -q . \
  || { echo "no-path: not the failure the page names:"; cat "$work/no-path.err" "$work/no-path.jobs"; exit 1; }
echo "ssh recipe: $(stat -c %s "$work/on-path.txt") bytes over two login entries, identical to one run," \
  "with the program on the remote PATH or with --env PATH; without either, 'command not found'"
