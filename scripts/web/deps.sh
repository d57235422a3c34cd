#!/usr/bin/env bash
# Builds the libraries the browser build uses into one prefix, as static
# WebAssembly archives made by Debian's emscripten: SDL 1.2 (on its dummy
# video and audio drivers, without threads), SDL_image 1.2 (PNG only),
# SDL_mixer 1.2 (Ogg Vorbis only), their codecs (zlib, libpng, libogg,
# libvorbis), and Google Benchmark for timing frames under node. Everything
# but SDL_image comes from Debian's own source packages; SDL_image from the
# release tarball in $SDL_IMAGE_TARBALL.
#
#   deps.sh PREFIX WORKDIR
#
# The caller has installed the tools and added a deb-src line. This file and
# the patches in scripts/web/patches/ are part of the cache key: any change
# here rebuilds the prefix.
#
# Changes to a library's source, each a patch file beside this one:
#   sdl-dummy-audio-no-thread.patch  SDL's dummy audio driver, built
#     without threads, starts no audio thread (SDL_OpenAudio would otherwise
#     fail with "Couldn't create audio thread"). The browser's host does that
#     thread's work a buffer at a time for Web Audio (web/host.cpp), so
#     SDL_mixer's own mixing is what is heard.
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

label="web deps"
. "$(dirname "$0")/../lib/recipe-steps.sh"

rm -rf "$work"
mkdir -p "$work" "$prefix"
cd "$work"

configure() {
  quiet emconfigure ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static "$@"
}

log zlib
source_of zlib
quiet emconfigure ./configure --static --prefix="$prefix"
quiet emmake make -j"$jobs" libz.a
quiet emmake make install

log libpng
source_of libpng1.6
configure
quiet emmake make -j"$jobs"
quiet emmake make install

log libogg
source_of libogg
configure
quiet emmake make -j"$jobs"
quiet emmake make install

log libvorbis
source_of libvorbis
configure --disable-docs --disable-examples --disable-oggtest
quiet emmake make -j"$jobs"
quiet emmake make install

log SDL
source_of libsdl1.2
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

# SDL_image and SDL_mixer must compile against this SDL, not emscripten's own
# headers: their configure asks sdl-config, which is the prefix's.
sdl_check() {
  grep -q -- "-I$prefix/include/SDL" Makefile ||
    { echo "$1 was configured against another SDL: $(grep '^SDL_CFLAGS' Makefile)" >&2; exit 1; }
}

log SDL_mixer
source_of sdl-mixer1.2
# Ogg Vorbis only, decoded by the static libvorbisfile (its configure test
# links against it and needs libvorbis and libogg after it).
configure --disable-sdltest --with-sdl-prefix="$prefix" \
  --enable-music-ogg --disable-music-ogg-shared --disable-music-mod --disable-music-midi \
  --disable-music-mp3 --disable-music-flac --disable-music-cmd --disable-smpegtest \
  LIBS="-lvorbis -logg"
grep -q -- '-DOGG_MUSIC' Makefile || { echo "SDL_mixer was configured without Ogg Vorbis" >&2; exit 1; }
sdl_check SDL_mixer
quiet emmake make -j"$jobs" install-hdrs install-lib

log SDL_image
sdl_image_source
configure --disable-sdltest --with-sdl-prefix="$prefix" \
  --enable-png --disable-png-shared --disable-jpg --disable-tif --disable-webp \
  --disable-bmp --disable-gif --disable-lbm --disable-pcx --disable-pnm \
  --disable-tga --disable-xcf --disable-xpm --disable-xv \
  LIBS="-lpng16 -lz"
grep -q -- '-DLOAD_PNG' Makefile || { echo "SDL_image was configured without PNG" >&2; exit 1; }
sdl_check SDL_image
quiet emmake make -j"$jobs" noinst_PROGRAMS=
quiet emmake make install noinst_PROGRAMS=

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
