#!/usr/bin/env bash
# Installs what nukechase needs from Debian's packages (only when something
# is missing; with NUKECHASE_TEST_TOOLS=1 also what the tests run), then
# configures and builds it into build/ (and, with NUKECHASE_SANITIZE=1, an
# ASan+UBSan build into build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config
          libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev
          libgtest-dev libbenchmark-dev libpng-dev libx11-dev
          libfreetype-dev libvorbis-dev fonts-dejavu-core fonts-dejavu-extra)
# What the tests run besides the demo: an X server and input for the real
# programs, ImageMagick for pictures of other kinds, valgrind, ffmpeg
# for the capture (which also uses it to make videos), and for the Debian
# package what builds it (dpkg-shlibdeps, file) and checks it (lintian,
# desktop-file-validate, man).
if [ "${NUKECHASE_TEST_TOOLS:-0}" = 1 ]; then
  packages+=(xvfb xdotool imagemagick valgrind ffmpeg
             dpkg-dev file lintian desktop-file-utils man-db groff-base)
fi
packages+=(${NUKECHASE_EXTRA_PACKAGES:-})

scripts/install-missing "${packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build -j "$jobs" >&2
if [ "${NUKECHASE_SANITIZE:-0}" = 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNUKECHASE_SANITIZE=ON -DNUKECHASE_BENCH=OFF >&2
  cmake --build build-asan -j "$jobs" >&2
fi
