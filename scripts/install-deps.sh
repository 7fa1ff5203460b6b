#!/bin/sh
# Installs the Debian packages that building and testing DRALIN need and that
# this machine lacks. Safe to run again: it installs nothing when all are there.
# "install-deps.sh fuzz" adds what the fuzzers need, "install-deps.sh artwork"
# what the artwork makers need.
set -eu

packages="
  cmake make g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-mixer-dev libsodium-dev libx11-dev libxrandr-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
  xvfb x11-utils x11-xserver-utils xauth xdotool imagemagick libxtst-dev libxfixes-dev
  xserver-xorg-core xserver-xorg-video-dummy icoutils apitrace sox strace
  xscreensaver libxml2-utils desktop-file-utils
  libwayland-dev wayland-protocols libegl-dev libxkbcommon-dev
  sway xwayland grim wtype swayidle swaylock
  kwin-wayland mutter phoc cage weston wayland-utils plasma-wayland-protocols
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good libglib2.0-bin
  dpkg-dev file lintian devscripts man-db groff-base
"
case "${1:-}" in
  fuzz) packages="$packages clang libclang-rt-14-dev" ;;
  artwork) packages="$packages libfreetype-dev fonts-dejavu-core fonts-urw-base35 sox lame bc" ;;
esac

missing=""
need_i386=no
# A name without an architecture means the machine's own (or "all"). Asked
# without one, dpkg-query prints a status for every architecture installed
# (with amd64 and i386 both present, one line each), so each line is checked:
# the ones for that architecture must all say installed. A package whose
# triggers another package still has to run (triggers-pending, or
# triggers-awaited while that one is pending) is unpacked and configured:
# installed for building and testing, and apt-get would have nothing to do.
native_arch=$(dpkg --print-architecture)
is_installed() {
  case "$1" in
    *:*) name=${1%%:*} wanted=${1#*:} ;;
    *) name=$1 wanted=$native_arch ;;
  esac
  dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$name" 2>/dev/null |
    awk -v want="$wanted" '$1 == want || $1 == "all" {
                             seen = 1
                             if ($2 != "installed" && $2 != "triggers-pending" && $2 != "triggers-awaited") bad = 1
                           }
                           END { exit !(seen && !bad) }'
}

for p in $packages; do
  if ! is_installed "$p"; then
    missing="$missing $p"
    case "$p" in *:i386) need_i386=yes ;; esac
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps: these packages are missing:$missing" >&2
  echo "install-deps: run as root: apt-get install$missing" >&2
  exit 1
fi

echo "install-deps: installing:$missing"
if [ "$need_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: enabling the i386 architecture for Wine's 32-bit part"
  $as_root dpkg --add-architecture i386
fi
$as_root apt-get update -q
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
