# Shared by ./play and ./test: installs what is missing (Debian 12) and builds.
# Source it; then call pelmar_install_deps and pelmar_build <dir> [cmake args].

PELMAR_PACKAGES=(
  build-essential cmake ninja-build make pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
  libsdl2-dev libbenchmark-dev clang libclang-rt-dev
  xvfb xauth xdotool x11-utils imagemagick sox gdb
  fonts-comic-neue fonts-liberation fonts-dejavu-core
  xdg-utils libx11-dev libxcb1-dev libxfixes-dev e2fsprogs
  openbox pulseaudio pulseaudio-utils wmctrl
  clang-format clang-tidy
  pipewire pipewire-bin wireplumber pipewire-pulse dbus kwin-x11
  kwin-wayland kwin-style-breeze mutter xwayland qt6-wayland dbus-daemon
)

pelmar_install_deps() {
  local missing=() p
  for p in "${PELMAR_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# pelmar_build <build dir> [extra cmake arguments...]
pelmar_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  else
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -- -j"$(nproc)"
}

# What tools/package-deb.sh needs besides the build tools above.
PELMAR_PACKAGING_PACKAGES=(
  debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils man-db
  libxml2-utils
)

pelmar_install_packaging_deps() {
  local PELMAR_PACKAGES=("${PELMAR_PACKAGING_PACKAGES[@]}")
  pelmar_install_deps
}
