#!/usr/bin/env bash
# Runs the README's test command on Debian 13 (trixie) as a new user there would: a
# minimal trixie system made in a folder of its own, the project cloned into it (the
# commit checked out here), scripts/setup.sh and scripts/test.sh run inside as root.
#
#   scripts/test-debian13.sh [FOLDER]
#
# As root. FOLDER (default: a new folder under /var/tmp) is kept afterwards, so that a
# second run skips making the system again; the clone inside is made anew every run.
# SORVELIN_JOBS limits the build's and the tests' parallel jobs (default: every CPU);
# SORVELIN_MIRROR names the Debian mirror (default: debootstrap's own).
# Every mount is undone at the end, whatever fails; the exit status is the tests'.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "test-debian13.sh: run as root (debootstrap, mounts and chroot need it)" >&2
  exit 2
fi

root="${1:-}"
if [ -z "$root" ]; then
  root="$(mktemp -d /var/tmp/sorvelin-trixie.XXXXXX)"
fi
mkdir -p "$root"
root="$(cd "$root" && pwd)"
if [ "$root" = / ]; then
  echo "test-debian13.sh: the folder must not be /" >&2
  exit 2
fi

if ! command -v debootstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap
fi

mounted=()
undo_mounts() {
  local status=$? pid link i
  # Daemons a test left behind inside would keep the mounts busy: only those whose root
  # is this system's folder are ended.
  for link in /proc/[0-9]*/root; do
    pid="${link#/proc/}"
    pid="${pid%/root}"
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" ||
      echo "test-debian13.sh: could not unmount ${mounted[i]}" >&2
  done
  exit "$status"
}
trap undo_mounts EXIT
trap 'exit 130' INT TERM

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== Making a Debian 13 system in $root"
  mirror_args=()
  [ -n "${SORVELIN_MIRROR:-}" ] && mirror_args=("$SORVELIN_MIRROR")
  debootstrap --variant=minbase trixie "$root" "${mirror_args[@]}"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Private mounts, so nothing mounted below them reaches this machine's own /dev or /proc.
bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
  mount --make-private "$root$1"
}
# The folder bound onto itself is a mount point, as a real system's root is: the tests
# that make mounts of their own (a full disk, a read-only folder) need / to be one.
mount --bind "$root" "$root"
mounted+=("$root")
mount --make-private "$root"
bind /proc
bind /sys
bind /dev
bind /dev/pts
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mounted+=("$root/dev/shm")

echo "== Cloning the project (commit $(git -C "$top" rev-parse --short HEAD))"
rm -rf "$root/root/sorvelin"
git clone --quiet --no-hardlinks "$top" "$root/root/sorvelin"
git -C "$root/root/sorvelin" checkout --quiet --detach "$(git -C "$top" rev-parse HEAD)"

# In a process namespace of its own, as on a machine of its own: the screen reader there
# sees only its own system's processes (one of this machine's would keep it from starting).
inside() {
  unshare --pid --fork --mount --propagation private --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${SORVELIN_JOBS:+SORVELIN_JOBS="$SORVELIN_JOBS"} \
    bash -c "cd /root/sorvelin && $1"
}

echo "== scripts/setup.sh on Debian $(cat "$root/etc/debian_version")"
inside scripts/setup.sh
echo "== scripts/test.sh"
log="$root/root/test.log"
set +e
inside scripts/test.sh 2>&1 | tee "$log"
result=${PIPESTATUS[0]}
set -e

echo "== Result on Debian $(cat "$root/etc/debian_version")"
grep -E '^[0-9]+% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$log" || true
if [ "$result" -eq 0 ]; then
  echo "scripts/test.sh passed"
else
  echo "scripts/test.sh failed (exit status $result); the whole log: $log"
fi
exit "$result"
