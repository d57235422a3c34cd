#!/usr/bin/env bash
# Installs what nukechase needs from Debian's packages (only what is
# missing), then configures and builds it into build/.
#
#   scripts/setup.sh programs   the two programs and nothing else (./run-demo)
#   scripts/setup.sh            everything: the programs, the tests, the
#                               benchmarks and the tools, and what the tests
#                               run besides (./run-tests); with
#                               NUKECHASE_SANITIZE=1 also an ASan+UBSan
#                               build into build-asan/
#
# NUKECHASE_EXTRA_PACKAGES names more Debian packages to install. Without
# apt-get (a system that is not Debian's) nothing is installed: the
# programs build if their libraries are there, and one line says what they
# need if not.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case $what in
  programs|all) ;;
  *) echo "setup.sh: unknown part '$what' (programs, or nothing for all)" >&2; exit 2 ;;
esac

packages=(g++ cmake make pkg-config libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev)
if [ "$what" = all ]; then
  # What the tests, the benchmarks and the tools are built with, the fonts of
  # the asset generator, and what the tests run besides the demo: an X server
  # and input for the real programs, ImageMagick for pictures of other kinds,
  # valgrind, ffmpeg for the capture (which also uses it to make videos),
  # for the Debian package what builds it (dpkg-shlibdeps, file) and checks
  # it (lintian, desktop-file-validate, appstreamcli, man), and node for the
  # page's tables of cases (tests/page/).
  packages+=(libgtest-dev libbenchmark-dev libpng-dev libx11-dev
             libfreetype-dev libvorbis-dev fonts-dejavu-core fonts-dejavu-extra
             xvfb xdotool imagemagick valgrind ffmpeg
             dpkg-dev file lintian desktop-file-utils appstream man-db groff-base nodejs)
fi
packages+=(${NUKECHASE_EXTRA_PACKAGES:-})

if command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; then
  scripts/install-missing "${packages[@]}"
else
  # Not Debian: look for what the two programs need, and build if it is all
  # there (CMake then says what the tests lack, if anything).
  lacking=()
  for tool in c++ cmake make pkg-config; do
    command -v "$tool" >/dev/null 2>&1 || lacking+=("$tool")
  done
  if command -v pkg-config >/dev/null 2>&1; then
    for module in sdl SDL_image SDL_mixer; do
      pkg-config --exists "$module" 2>/dev/null || lacking+=("$module")
    done
  fi
  if ((${#lacking[@]})); then
    echo "setup.sh: no apt-get here, so nothing was installed; nukechase needs the development files of SDL 1.2, SDL_image 1.2 and SDL_mixer 1.2, a C++20 compiler, CMake and pkg-config (missing: ${lacking[*]})" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$what" = programs ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
  cmake --build build -j "$jobs" --target nukechase nukechase_windowed >&2
  exit 0
fi
all_parts=(-DNUKECHASE_TESTS=ON -DNUKECHASE_BENCH=ON -DNUKECHASE_TOOLS=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${all_parts[@]}" >&2
cmake --build build -j "$jobs" >&2
if [ "${NUKECHASE_SANITIZE:-0}" = 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNUKECHASE_SANITIZE=ON \
    -DNUKECHASE_TESTS=ON -DNUKECHASE_BENCH=OFF -DNUKECHASE_TOOLS=ON >&2
  cmake --build build-asan -j "$jobs" >&2
fi
