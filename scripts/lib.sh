# Shared by the scripts: install what a fresh Debian machine lacks, quietly.
# shellcheck shell=bash

# ensure_packages PKG...: apt-get installs the packages that are not installed yet.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} ..." >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The native build: engine, command line, tests and benchmarks; the hosts the
# installed plug-in is tested in, and the tools that make the Debian package;
# libobs for the OBS Studio filter, whose tests run it on Xvfb's display with
# Mesa's software OpenGL.
NATIVE_PACKAGES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev ffmpeg
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev frei0r-plugins-dev libmpfr-dev
  python3 dpkg-dev melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
  libobs-dev libegl-mesa0 libgl1-mesa-dri xvfb)

build_native() {
  local root="$1"
  ensure_packages "${NATIVE_PACKAGES[@]}"
  configure_preset "$root" native
  cmake --build "$root/build" -j "$(nproc)"
}

# configure_preset ROOT NAME: configures the tree of CMakePresets.json's preset
# NAME, from the root whatever the caller's folder.
configure_preset() {
  (cd "$1" && cmake --preset "$2" -S "$1" >/dev/null)
}

# The same tree with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize.
build_sanitized() {
  local root="$1"
  configure_preset "$root" sanitize
  cmake --build "$root/build-sanitize" -j "$(nproc)" >/dev/null
}

# The mingw-w64 cross compiler and 32-bit Wine, with the i386 architecture they need.
ensure_windows_toolchain() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
  fi
  ensure_packages cmake make python3 libgtest-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    wine wine32:i386 xvfb xauth
}

# The Windows tree in build-windows, configured against the native command
# line, whose output the module's must equal (built first if missing).
configure_windows() {
  local root="$1"
  local native_cli="$root/build/cli/tavik-denoise"
  [ -x "$native_cli" ] || build_native "$root"
  configure_preset "$root" windows
}
