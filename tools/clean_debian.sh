#!/usr/bin/env bash
# Runs ./play or ./test as a new contributor would, on a fresh Debian: a
# minimal system of the release (debootstrap --variant=minbase) with nothing
# installed, a fresh clone of this tree's HEAD, and the command, as root and
# as a user with sudo, each on a fresh copy of the system. Says, for each run,
# its status, its minutes and the packages the command installed.
#
#   tools/clean_debian.sh [--keep] [--timeout MIN] <bookworm|trixie> [play|test] [root|user|both]
#
# play (the default): installs, builds and starts the game, which must say it
# has no display (there is none in the chroot). test: ./test, which must pass.
# both (the default): root first, then the user. --keep leaves each run's
# system in place (else it is removed, its log kept); --timeout stops a run
# after MIN minutes (as failed).
#
# Run as root on a Debian or Ubuntu machine with debootstrap, git and
# util-linux (unshare), with a Debian mirror reachable. Everything goes below
# $PELMAR_CHROOTS (default /var/tmp/pelmar-chroots): the pristine system of
# each release (made once, brought up to date before each use, made anew
# after 30 days), one folder per run, and the logs (<release>-<what>-<who>.log,
# and the packages installed, .packages).
#
# Each run lives in a mount and process namespace of its own: /proc, /sys,
# /dev (with /dev/fuse and the loop devices), a /dev/shm and /dev/pts of its
# own, /run, and the system's root as a mount point (as on a machine), none of
# it seen outside; when the run ends, however it ends, every process left in
# it is killed and its mounts are gone with it.
set -euo pipefail

usage() {
  sed -n '/^#   tools/s/^#   //p' "$0" >&2
  exit 2
}

keep=0
limit=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --timeout) limit=${2:?}; shift 2 ;;
    -h | --help) usage ;;
    -*) usage ;;
    *) break ;;
  esac
done
release=${1:-}
what=${2:-play}
who=${3:-both}
case $release in bookworm | trixie) ;; *) usage ;; esac
case $what in play | test) ;; *) usage ;; esac
case $who in root) whos=(root) ;; user) whos=(user) ;; both) whos=(root user) ;; *) usage ;; esac

[ "$(id -u)" -eq 0 ] || { echo "clean_debian.sh: run as root (debootstrap, chroot, mounts)" >&2; exit 2; }
for tool in debootstrap unshare git flock; do
  command -v "$tool" >/dev/null || { echo "clean_debian.sh: $tool is missing" >&2; exit 2; }
done

tree=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$tree" rev-parse HEAD)
base=$(realpath -m "${PELMAR_CHROOTS:-/var/tmp/pelmar-chroots}")
mirror=${PELMAR_MIRROR:-http://deb.debian.org/debian}
security=${PELMAR_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
mkdir -p "$base"
pristine="$base/$release.pristine"

log() { echo "== $*"; }

# in_root <root> <command...>: runs a command (bash -c) as root in the system
# at <root>, in namespaces of their own (see above), with stdin closed.
in_root() {
  local root=$1
  shift
  unshare --mount --pid --fork --kill-child --propagation private -- \
    bash -c '
      set -e
      root=$1; shift
      mount --bind "$root" "$root"
      mount -t proc proc "$root/proc"
      mount -t sysfs sysfs "$root/sys"
      mount --rbind /dev "$root/dev"
      mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
      mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
      mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
      mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
      cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
      exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb ${CI:+CI=$CI} \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*" </dev/null
    ' in_root "$root" "$@"
}

# mounted_below <dir>: true if anything is mounted at or below <dir> here.
mounted_below() { awk -v d="$1" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; }

# remove <dir>: removes a system folder, never through a mount.
remove() {
  [ -e "$1" ] || return 0
  if mounted_below "$1"; then
    echo "clean_debian.sh: something is still mounted below $1; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}

# The pristine system: made by debootstrap (into a folder of its own, moved
# into place once whole), brought up to date before each use. One run of this
# script at a time touches it (a lock).
exec 8>"$base/$release.lock"
flock 8
age_days=-1
[ -f "$pristine/.made" ] && age_days=$(( ($(date +%s) - $(stat -c %Y "$pristine/.made")) / 86400 ))
if [ "$age_days" -lt 0 ] || [ "$age_days" -ge 30 ]; then
  log "making a minimal $release system (debootstrap --variant=minbase) in $pristine"
  remove "$pristine.new"
  debootstrap --variant=minbase "$release" "$pristine.new" "$mirror" >"$base/$release.debootstrap.log" 2>&1 || {
    tail -n 20 "$base/$release.debootstrap.log" >&2
    echo "clean_debian.sh: debootstrap failed (log: $base/$release.debootstrap.log)" >&2
    exit 1
  }
  cat >"$pristine.new/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
  touch "$pristine.new/.made"
  remove "$pristine"
  mv "$pristine.new" "$pristine"
fi
log "bringing the $release system up to date"
in_root "$pristine" 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get -y -qq dist-upgrade && apt-get clean' \
  >"$base/$release.upgrade.log" 2>&1 ||
  { cat "$base/$release.upgrade.log" >&2; echo "clean_debian.sh: apt-get could not bring $pristine up to date" >&2; exit 1; }
flock -u 8

# run_as <root|user>: one run on a fresh copy of the pristine system.
status_all=0
run_as() {
  local as=$1 name="$release-$what-$1"
  local work="$base/$name" logfile="$base/$name.log" home=/root
  remove "$work"
  flock "$base/$release.lock" cp -a "$pristine" "$work"
  rm -f "$work/.made"

  # The user: an account with sudo that asks for no password (the run has no
  # terminal to type one on), as on a machine where the user may administer.
  if [ "$as" = user ]; then
    home=/home/player
    in_root "$work" 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && apt-get install -y -qq sudo >/dev/null &&
      useradd -m -s /bin/bash player && echo "player ALL=(ALL:ALL) NOPASSWD: ALL" >/etc/sudoers.d/player &&
      chmod 0440 /etc/sudoers.d/player' || { echo "clean_debian.sh: could not add the user" >&2; return 1; }
  fi

  # The fresh clone, at this tree's HEAD, owned by whoever runs it.
  git clone -q --no-local "$tree" "$work$home/pelmar-quandle"
  git -C "$work$home/pelmar-quandle" reset -q --hard "$commit"
  [ "$as" = user ] && in_root "$work" "chown -R player:player $home/pelmar-quandle"

  in_root "$work" "dpkg-query -W -f='\${Package}\n' | sort" >"$base/$name.before"
  local command="cd $home/pelmar-quandle && ./$what"
  if [ "$as" = user ]; then
    command="exec setpriv --reuid=player --regid=player --init-groups env -i HOME=$home USER=player LOGNAME=player \
      LANG=C.UTF-8 TERM=dumb ${CI:+CI=$CI} PATH=/usr/local/bin:/usr/bin:/bin bash -c '$command'"
  fi
  local timeout=()
  [ "$limit" -gt 0 ] && timeout=(timeout --kill-after=60 "${limit}m")
  log "$release, ./$what as $as: started $(date -u +%H:%M) (log: $logfile)"
  local start=$SECONDS status=0
  "${timeout[@]}" bash -c "$(declare -f in_root); in_root \"\$@\"" in_root "$work" "$command" >"$logfile" 2>&1 || status=$?
  local minutes
  minutes=$(awk -v s=$((SECONDS - start)) 'BEGIN { printf "%.1f", s / 60 }')
  in_root "$work" "dpkg-query -W -f='\${Package}\n' | sort" | comm -13 "$base/$name.before" - >"$base/$name.packages"
  rm -f "$base/$name.before"
  local added
  added=$(wc -l <"$base/$name.packages")

  if [ "$what" = play ] && [ "$status" -ne 124 ]; then
    # The game was built and started, and said it has no display (and ended
    # with status 1, as it must without one).
    if [ "$status" -eq 1 ] && grep -q '^pelmar-quandle: needs a graphical desktop' "$logfile"; then
      status=0
    else
      echo "clean_debian.sh: the game did not start far enough to say it has no display" >>"$logfile"
      [ "$status" -ne 0 ] || status=1
    fi
  fi
  local package=""
  if [ "$what" = test ] && [ "$status" -eq 0 ]; then
    # The package ./test built installs with apt, its program starts (and
    # says it has no display), and it is removed again.
    if in_root "$work" "cd $home/pelmar-quandle && export DEBIAN_FRONTEND=noninteractive &&
        apt-get install -y -qq ./build-deb/pelmar-quandle_*.deb && dpkg -s pelmar-quandle | grep -q '^Status: install ok installed' &&
        { /usr/games/pelmar-quandle 2>&1 || true; } | grep '^pelmar-quandle: needs a graphical desktop' &&
        apt-get remove -y -qq pelmar-quandle" >>"$logfile" 2>&1; then
      package="; the package installed with apt, started and was removed"
    else
      status=1
      package="; the package did not install or start (see the end of the log)"
    fi
  fi
  [ "$status" -eq 124 ] && echo "clean_debian.sh: stopped after $limit minutes" >>"$logfile"
  tail -n 25 "$logfile" | sed 's/^/   | /'
  log "$release, ./$what as $as: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)")" \
    "in $minutes min; ./$what installed $added packages (list: $base/$name.packages)$package; commit $commit"
  echo "$release $what $as status=$status minutes=$minutes packages=$added commit=$commit" >>"$base/summary"

  # Loop devices the run left attached to its files.
  losetup -n -l -O NAME,BACK-FILE 2>/dev/null | awk -v d="$work/" 'index($2, d) == 1 { print $1 }' |
    xargs -r -n1 losetup -d 2>/dev/null || true
  if [ "$keep" -eq 0 ]; then remove "$work"; fi
  [ "$status" -eq 0 ]
}

for as in "${whos[@]}"; do
  run_as "$as" || status_all=1
done
exit "$status_all"
