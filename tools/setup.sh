# Shared by ./play, ./test and tools/package-deb.sh: installs what is missing
# (Debian 12 and 13) and builds. Source it; then call pelmar_install_deps with the
# lists wanted, and pelmar_build <dir> [cmake args].

# Building and running the game, and nothing else: what ./play installs.
# The build tools and headers are debian/control's Build-Depends.
PELMAR_PLAY_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libsdl2-dev libx11-dev libxcb1-dev
  fonts-comic-neue fonts-liberation xdg-utils qt6-wayland
)

# What ./test adds: the tests' own libraries and tools, the benchmarks, the
# fuzzer, the X server and the desktops the end-to-end runs start, the sound
# servers they record, the formatter (one version on every release: see
# .clang-format), and the FUSE file systems of USB sticks
# (FAT, exFAT, NTFS) that the score board is tried on.
PELMAR_TEST_PACKAGES=(
  git make libxfixes-dev libbenchmark-dev clang libclang-rt-dev lld
  qt6-qpa-plugins fonts-dejavu-core e2fsprogs gdb
  xvfb xauth xdotool x11-utils imagemagick sox wmctrl
  openbox kwin-x11 kwin-wayland kwin-style-breeze mutter xwayland dbus dbus-daemon
  pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber pipewire-pulse
  clang-format-19 clang-tidy
  fuse3 fusefat exfat-fuse ntfs-3g dosfstools exfatprogs
)

# What tools/package-deb.sh adds to the build tools.
PELMAR_PACKAGING_PACKAGES=(
  debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils man-db
  libxml2-utils
)

# pelmar_install_deps [list name...]: installs the packages of the lists named
# (PELMAR_PLAY_PACKAGES when none is) that are not installed yet.
pelmar_install_deps() {
  local lists=("$@") missing=() p
  [ ${#lists[@]} -eq 0 ] && lists=(PELMAR_PLAY_PACKAGES)
  local -n list
  for list in "${lists[@]}"; do
    for p in "${list[@]}"; do
      if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
      fi
    done
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# pelmar_build <build dir> [extra cmake arguments...] [-- build arguments...]
pelmar_build() {
  local dir="$1"; shift
  local conf=() extra=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do conf+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift && extra=("$@")
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${conf[@]}" >/dev/null
  elif [ ${#conf[@]} -gt 0 ]; then
    cmake "$dir" "${conf[@]}" >/dev/null
  fi
  cmake --build "$dir" "${extra[@]}" -- -j"$(nproc)"
}
