#!/usr/bin/env bash
# Changes nothing outside the checkout but the PREFIX and WORKDIR it is
# given.
#
# Cross-builds the libraries the Windows programs use into one prefix, by
# the recipe both platforms share (../libraries.sh): SDL 1.2, SDL_image 1.2
# and SDL_mixer 1.2 as DLLs (LGPL: a user can swap in a rebuilt SDL.dll
# without our sources), the codecs (zlib, libpng, libogg, libvorbis) static
# inside SDL_image.dll and SDL_mixer.dll; and googletest for the unit tests.
#
#   recipe.sh PREFIX WORKDIR
#
# Run by scripts/builders/windows, which has installed the tools and added a
# deb-src line; writes only PREFIX and WORKDIR. This file is part of the
# cache key: any change here rebuilds the prefix.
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
# (a DLL's export table would carry it; scripts/builders/windows stamps the zip's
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

label="windows libraries"
make=make
# SDL_image's link test: libpng comes from pkg-config, zlib after it.
sdl_image_libs="-lz"
. "$(dirname "$0")/../libraries.sh"

configure() {
  quiet ./configure --build="$build" --host="$host" --prefix="$prefix" "$@"
}
configure_static() { configure --disable-shared --enable-static "$@"; }
configure_sdl() { configure --enable-shared --disable-static "$@"; }
check_sdl() { :; }  # no other SDL is in the cross compiler's reach

build_zlib() {
  quiet env CHOST=$host ./configure --static --prefix="$prefix"
  quiet make -j"$jobs" libz.a
  quiet make install
}

build_sdl() {
  configure_sdl --disable-nasm --disable-rpath
  quiet make -j"$jobs"
  quiet make install
}

build_libraries

log googletest
quiet cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$NUKECHASE_TOOLCHAIN" -DNUKECHASE_WIN_PREFIX="$prefix" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
quiet cmake --build "$work/googletest" -j"$jobs"
quiet cmake --install "$work/googletest"

# The licence texts of everything that ends up inside the DLLs.
collect_licences
log done
