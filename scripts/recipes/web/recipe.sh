#!/usr/bin/env bash
# Changes nothing outside the checkout but the PREFIX and WORKDIR it is
# given.
#
# Builds the libraries the browser build uses into one prefix, as static
# WebAssembly archives made by Debian's emscripten, by the recipe both
# platforms share (../libraries.sh): SDL 1.2 (on its dummy video and audio
# drivers, without threads), SDL_image 1.2 (PNG only), SDL_mixer 1.2 (Ogg
# Vorbis only) and their codecs; and Google Benchmark for timing frames
# under node.
#
#   recipe.sh PREFIX WORKDIR
#
# Run by scripts/builders/web, which has installed the tools and added a
# deb-src line; writes only PREFIX and WORKDIR. This file, ../libraries.sh
# and the patches beside it are part of the cache key: any change here
# rebuilds the prefix.
#
# Changes to a library's source, each a patch file in patches/:
#   sdl-dummy-audio-no-thread.patch  SDL's dummy audio driver, built
#     without threads, starts no audio thread (SDL_OpenAudio would otherwise
#     fail with "Couldn't create audio thread"). The browser's host does that
#     thread's work a buffer at a time for Web Audio (web/host.cpp), so
#     SDL_mixer's own mixing is what is heard.
#   sdl-fill-zero-memset.patch  SDL_FillRect clears with memset where it
#     fills with zero bytes (WebAssembly's memory.fill), not a loop of
#     four-byte stores.
set -euo pipefail

prefix=$1
work=$2
patches=$(cd "$(dirname "$0")" && pwd)/patches
jobs=$(nproc 2>/dev/null || echo 2)
((jobs <= 2)) || jobs=2

# config.sub of these releases knows no wasm32-unknown-emscripten; emcc
# makes WebAssembly whatever the triplet says.
host=asmjs-unknown-linux
# -mbulk-memory: memcpy and memset become WebAssembly's memory.copy and
# memory.fill, where emscripten's own memcpy copies four bytes at a time and
# hands anything of 512 bytes or more to JavaScript (a frame of the
# explosion spent nearly half its time in that crossing: SDL's run-length
# blit copies whole rows). -O3 as the demo's own code.
export CFLAGS="-O3 -mbulk-memory" CXXFLAGS="-O3 -mbulk-memory"
export CPPFLAGS="-I$prefix/include"
export LDFLAGS="-L$prefix/lib"
# emconfigure points pkg-config at emscripten's own ports first (its sdl.pc
# claims 1.2.15 and is the JavaScript SDL); the prefix's .pc files come first.
export EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PATH=$prefix/bin:$PATH

label="web libraries"
make="emmake make"
# SDL_image's link test: no pkg-config answers for libpng's static
# dependencies here, so libpng and zlib by name.
sdl_image_libs="-lpng16 -lz"
. "$(dirname "$0")/../libraries.sh"

# Every library a static archive, found through the prefix.
configure() {
  quiet emconfigure ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static "$@"
}
configure_static() { configure "$@"; }
configure_sdl() { configure --with-sdl-prefix="$prefix" "$@"; }

# SDL_image and SDL_mixer must compile against the prefix's SDL, not
# emscripten's own headers: their configure asks sdl-config, which is the
# prefix's.
check_sdl() {
  grep -q -- "-I$prefix/include/SDL" Makefile ||
    { echo "$1 was configured against another SDL: $(grep '^SDL_CFLAGS' Makefile)" >&2; exit 1; }
}

build_zlib() {
  quiet emconfigure ./configure --static --prefix="$prefix"
  quiet emmake make -j"$jobs" libz.a
  quiet emmake make install
}

build_sdl() {
  quiet patch -p1 <"$patches/sdl-dummy-audio-no-thread.patch"
  quiet patch -p1 <"$patches/sdl-fill-zero-memset.patch"
  configure --disable-threads --disable-pthreads --enable-video-dummy --enable-dummyaudio \
    --disable-video-x11 --disable-video-fbcon --disable-video-directfb --disable-video-opengl \
    --disable-video-dga --disable-video-svga --disable-video-ggi --disable-video-aalib \
    --disable-video-caca --disable-video-ps2gs --disable-video-ps3 --disable-video-wscons \
    --disable-video-xbios --disable-video-gem --disable-video-picogui --disable-video-qtopia \
    --disable-video-photon --disable-video-nanox --disable-video-vgl --disable-video-fbcon \
    --disable-oss --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas \
    --disable-diskaudio --disable-mintaudio --disable-sndio \
    --disable-joystick --disable-cdrom --disable-input-tslib --disable-loadso \
    --disable-nasm --disable-assembly --disable-rpath --disable-esdtest
  grep -q '#define SDL_AUDIO_DRIVER_DUMMY 1' include/SDL_config.h &&
    grep -q '#define SDL_VIDEO_DRIVER_DUMMY 1' include/SDL_config.h &&
    grep -q '#define SDL_THREADS_DISABLED 1' include/SDL_config.h ||
    { echo "SDL was configured without its dummy drivers or with threads" >&2; exit 1; }
  quiet emmake make -j"$jobs"
  quiet emmake make install
}

build_libraries

log benchmark
source_of benchmark
# Its version comes from git, which a source package is not: given as
# Debian's build gives it.
quiet emcmake cmake -S . -B "$work/benchmark-build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DGIT_VERSION="${PWD##*/benchmark-}" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
  -DBENCHMARK_INSTALL_DOCS=OFF
quiet cmake --build "$work/benchmark-build" -j"$jobs"
quiet cmake --install "$work/benchmark-build"

# The licence texts of everything linked into the page.
collect_licences
log done
