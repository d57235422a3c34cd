# The libraries every other platform's build of nukechase links, built from
# source into one prefix, the same way for Windows (recipes/windows/recipe.sh)
# and the browser (recipes/web/recipe.sh): zlib, libpng, libogg and libvorbis
# (the codecs, static), then SDL 1.2, SDL_mixer 1.2 (Ogg Vorbis only) and
# SDL_image 1.2 (PNG only). Everything but SDL_image comes from Debian's own
# source packages (with Debian's patches); SDL_image from the release tarball
# in $SDL_IMAGE_TARBALL.
#
# Sourced, not run, by a platform's recipe once it has set
#   prefix, work, label    where the libraries go, the work folder, its name
#                          in messages
#   jobs                   make's jobs
#   make                   how make is run ("make", or "emmake make")
#   sdl_image_libs         what SDL_image's link test needs after libpng
# and defined
#   configure_static ARGS  configure for a codec (always a static archive)
#   configure_sdl ARGS     configure for SDL_mixer and SDL_image (a DLL on
#                          Windows, a static archive in the browser)
#   build_zlib             zlib's own configure and build
#   build_sdl              SDL itself, whose drivers are the platform's
#   check_sdl NAME         after NAME's configure: it found the prefix's SDL
# Part of both platforms' cache keys: a change here rebuilds both prefixes.

log() { echo "== $label: $*" >&2; }

# Runs a build step with its output in build.log, shown only when it fails.
quiet() {
  "$@" >>"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "$label: failed in $PWD: $*" >&2
    exit 1
  }
}

# Unpacks Debian's source package $1 (with Debian's patches) and enters it.
source_of() {
  mkdir -p "$work/$1" && cd "$work/$1"
  quiet apt-get -o APT::Sandbox::User=root source -q "$1"
  cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -n1)"
}

# Unpacks the SDL_image release ($SDL_IMAGE_TARBALL) and enters it.
sdl_image_source() {
  mkdir -p "$work/sdl-image" && cd "$work/sdl-image"
  tar -xzf "$SDL_IMAGE_TARBALL"
  cd SDL_image-1.2.12
}

# configure, make, make install of a codec from its Debian source package.
codec() {
  local package=$1
  shift
  log "$package"
  source_of "$package"
  configure_static "$@"
  quiet $make -j"$jobs"
  quiet $make install
}

# The six libraries, in the order they need each other.
build_libraries() {
  rm -rf "$work"
  mkdir -p "$work" "$prefix"
  cd "$work"

  log zlib
  source_of zlib
  build_zlib

  codec libpng1.6
  codec libogg
  codec libvorbis --disable-docs --disable-examples --disable-oggtest

  log SDL
  source_of libsdl1.2
  build_sdl

  log SDL_mixer
  source_of sdl-mixer1.2
  # Ogg Vorbis only, decoded by the static libvorbisfile. Its configure test
  # for ov_open_callbacks links against the static library, which needs
  # libvorbis and libogg after it; without them the test fails and Ogg is
  # silently left out.
  configure_sdl --disable-sdltest \
    --enable-music-ogg --disable-music-ogg-shared --disable-music-mod --disable-music-midi \
    --disable-music-mp3 --disable-music-flac --disable-music-cmd --disable-smpegtest \
    LIBS="-lvorbis -logg"
  grep -q -- '-DOGG_MUSIC' Makefile || { echo "SDL_mixer was configured without Ogg Vorbis" >&2; exit 1; }
  check_sdl SDL_mixer
  # The library alone: the example players want an SDLmain that Debian's
  # sdl-config leaves out.
  quiet $make -j"$jobs" install-hdrs install-lib

  log SDL_image
  sdl_image_source
  # PNG only, with the static libpng linked in.
  configure_sdl --disable-sdltest \
    --enable-png --disable-png-shared --disable-jpg --disable-tif --disable-webp \
    --disable-bmp --disable-gif --disable-lbm --disable-pcx --disable-pnm \
    --disable-tga --disable-xcf --disable-xpm --disable-xv \
    LIBS="$sdl_image_libs"
  grep -q -- '-DLOAD_PNG' Makefile || { echo "SDL_image was configured without PNG" >&2; exit 1; }
  check_sdl SDL_image
  quiet $make -j"$jobs" noinst_PROGRAMS=
  quiet $make install noinst_PROGRAMS=
}

# The licence texts of the libraries built here, in PREFIX/licences.
collect_licences() {
  local lic=$prefix/licences p
  mkdir -p "$lic"
  for p in zlib libpng1.6 libogg libvorbis libsdl1.2 sdl-mixer1.2; do
    cp "$work/$p"/*/debian/copyright "$lic/$p.copyright"
  done
  cp "$work/sdl-image/SDL_image-1.2.12/COPYING" "$lic/SDL_image.COPYING"
  cp "$work/libsdl1.2"/*/COPYING "$lic/SDL.COPYING"
  cp "$work/sdl-mixer1.2"/*/COPYING "$lic/SDL_mixer.COPYING"
}
