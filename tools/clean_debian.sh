#!/usr/bin/env bash
# Checks the install lists of tools/setup.sh on a clean Debian 12: makes a
# minimal bookworm chroot with debootstrap (as root, with the Debian mirror
# reachable; kept for the next check), clones this tree's HEAD into it and
# runs ./play there: it installs, builds and starts the game, which must say
# that it has no display. With "test", runs ./test there instead. Prints the
# packages the run installed.
#
#   tools/clean_debian.sh <chroot folder> [play|test]
set -euo pipefail
root=$(realpath -m "$1")
what=${2:-play}
tree=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, chroot)" >&2; exit 2; }

if [ ! -f "$root/etc/debian_version" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
  cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
fi
mounts=()
cleanup() { local m; for m in "${mounts[@]}"; do umount -R "$m" || true; done; }
trap cleanup EXIT
for m in proc sys dev; do
  mountpoint -q "$root/$m" && continue
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
  esac
  mounts=("$root/$m" "${mounts[@]}")
done

rm -rf "$root/root/pelmar-quandle"
git clone -q "$tree" "$root/root/pelmar-quandle"
installed() { chroot "$root" dpkg-query -W -f='${Package}\n' | sort; }
installed >"$root/root/packages-before"
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /root/pelmar-quandle && ./$what" 2>&1 | tee "$root/root/$what.log" || status=$?
installed | comm -13 "$root/root/packages-before" - >"$root/root/packages-added"
echo "== ./$what installed $(wc -l <"$root/root/packages-added") packages (list: $root/root/packages-added)"
if [ "$what" = play ]; then
  grep -q '^pelmar-quandle: needs a graphical desktop' "$root/root/play.log" ||
    { echo "FAIL: the game did not start far enough to say it has no display" >&2; exit 1; }
  echo "== the game was built and started: it says it has no display"
  exit 0
fi
exit "$status"
