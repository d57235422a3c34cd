#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs use into one prefix:
# SDL 1.2, SDL_image 1.2 and SDL_mixer 1.2 as DLLs (LGPL: a user can swap in
# a rebuilt SDL.dll without our sources), the codecs (zlib, libpng, libogg,
# libvorbis) static inside SDL_image.dll and SDL_mixer.dll, and googletest
# for the unit tests. Everything but SDL_image comes from Debian's own source
# packages; SDL_image from the release tarball in $SDL_IMAGE_TARBALL.
#
#   deps.sh PREFIX WORKDIR
#
# The caller has installed the tools and added a deb-src line. This file is
# part of the cache key: any change here rebuilds the prefix.
set -euo pipefail

prefix=$1
work=$2
host=x86_64-w64-mingw32
build=$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)
jobs=$(nproc 2>/dev/null || echo 2)

# The posix thread variant of the compiler: googletest's std::mutex needs it.
export CC=$host-gcc-posix CXX=$host-g++-posix
export AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip WINDRES=$host-windres
export RC=$host-windres DLLTOOL=$host-dlltool OBJDUMP=$host-objdump NM=$host-nm
# The same bytes from the same recipe on any machine: no path of this one
# (the work folder and the prefix lie in the user's cache) and no link time
# (a DLL's export table would carry it; build-windows stamps the zip's
# files with the commit's time when it strips them).
export CFLAGS="-O2 -ffile-prefix-map=$work=/build -ffile-prefix-map=$prefix=/prefix"
export CXXFLAGS=$CFLAGS
export CPPFLAGS="-I$prefix/include"
# The C runtime support linked in, so no libgcc DLL travels with the zip.
export LDFLAGS="-L$prefix/lib -static-libgcc -Wl,--no-insert-timestamp"
# Only the prefix's .pc files and sdl-config, never the build machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH
export PATH=$prefix/bin:$PATH
# libtool refuses to link a static archive into a DLL on Windows unless told
# any dependency will do; the codecs go into the SDL_image/SDL_mixer DLLs.
export lt_cv_deplibs_check_method=pass_all

label="windows deps"
. "$(dirname "$0")/../lib/recipe-steps.sh"

rm -rf "$work"
mkdir -p "$work" "$prefix"
cd "$work"

configure() {
  quiet ./configure --build="$build" --host="$host" --prefix="$prefix" "$@"
}

log zlib
source_of zlib
quiet env CHOST=$host ./configure --static --prefix="$prefix"
quiet make -j"$jobs" libz.a
quiet make install

log libpng
source_of libpng1.6
configure --disable-shared --enable-static
quiet make -j"$jobs"
quiet make install

log libogg
source_of libogg
configure --disable-shared --enable-static
quiet make -j"$jobs"
quiet make install

log libvorbis
source_of libvorbis
configure --disable-shared --enable-static --disable-docs --disable-examples --disable-oggtest
quiet make -j"$jobs"
quiet make install

log SDL
source_of libsdl1.2
configure --enable-shared --disable-static --disable-nasm --disable-rpath
quiet make -j"$jobs"
quiet make install

log SDL_mixer
source_of sdl-mixer1.2
# Ogg Vorbis only, decoded by the static libvorbisfile. Its configure test
# for ov_open_callbacks links against the static library, which needs libvorbis
# and libogg after it; without them the test fails and Ogg is silently left out.
configure --enable-shared --disable-static --disable-sdltest \
  --enable-music-ogg --disable-music-ogg-shared --disable-music-mod --disable-music-midi \
  --disable-music-mp3 --disable-music-flac --disable-music-cmd --disable-smpegtest \
  LIBS="-lvorbis -logg"
grep -q -- '-DOGG_MUSIC' Makefile || { echo "SDL_mixer was configured without Ogg Vorbis" >&2; exit 1; }
# The library alone: the example players want an SDLmain that Debian's
# sdl-config leaves out.
quiet make -j"$jobs" install-hdrs install-lib

log SDL_image
sdl_image_source
# PNG only, with the static libpng linked in (and its zlib).
configure --enable-shared --disable-static --disable-sdltest \
  --enable-png --disable-png-shared --disable-jpg --disable-tif --disable-webp \
  --disable-bmp --disable-gif --disable-lbm --disable-pcx --disable-pnm \
  --disable-tga --disable-xcf --disable-xpm --disable-xv \
  LIBS="-lz"
grep -q -- '-DLOAD_PNG' Makefile || { echo "SDL_image was configured without PNG" >&2; exit 1; }
quiet make -j"$jobs" noinst_PROGRAMS=
quiet make install noinst_PROGRAMS=

log googletest
quiet cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$NUKECHASE_TOOLCHAIN" -DNUKECHASE_WIN_PREFIX="$prefix" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
quiet cmake --build "$work/googletest" -j"$jobs"
quiet cmake --install "$work/googletest"

# The licence texts of everything that ends up inside the DLLs.
collect_licences
log done
