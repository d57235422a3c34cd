# The steps the library recipes (scripts/windows/deps.sh,
# scripts/web/deps.sh) share, once they have set `prefix`, `work` (their work folder)
# and `label` (their name in messages). Sourced, not run. Part of both cache
# keys: a change here rebuilds both prefixes.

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
