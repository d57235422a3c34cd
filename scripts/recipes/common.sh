# What the builders of other platforms (scripts/builders/windows,
# scripts/builders/web) and scripts/builders/release share: the libraries built
# from Debian's source packages (and the SDL_image release tarball) into a
# cache outside the project by a platform's recipe
# (scripts/recipes/PLATFORM/recipe.sh over scripts/recipes/libraries.sh),
# the CMake build configured against them, the version, and the zip packed
# the same way every time. Sourced, not run, with $root set to the project
# folder.

# SDL_image comes with the project (third_party/README.md); SDL_IMAGE_TARBALL
# may name another copy of the same release.
SDL_IMAGE_SHA256=afa0c38edf84a0be5a0e847bae64610c5884e1732455967719b9ea3fda61f886
SDL_IMAGE_TARBALL=${SDL_IMAGE_TARBALL:-$root/third_party/SDL_image-1.2.12.tar.gz}

# Runs apt-get as root (through sudo when not root), waiting for another
# apt to finish if one runs (the lock scripts/setup/install-missing takes).
apt_get() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive flock /tmp/nukechase-apt.lock apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# "PACKAGE VERSION", a line for each of the named source packages, from a
# deb-src sources file of our own (the security archive's sources are not
# served to these machines). Updates apt's lists when they lack one.
debian_source_versions() {
  local srclist=/etc/apt/sources.list.d/nukechase-deb-src.sources entry stale=0
  entry="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  if [ "$(cat "$srclist" 2>/dev/null)" != "$entry" ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "$entry" | $sudo tee "$srclist" >/dev/null
    stale=1
  fi
  if ((stale)) || ! versions_of "$@" >/dev/null; then
    apt_get update -qq >&2
  fi
  versions_of "$@"
}

versions_of() {
  local p v
  for p in "$@"; do
    v=$(apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1)
    [ -n "$v" ] || return 1
    echo "$p $v"
  done
}

# Fails, naming $1 (the builder), unless $SDL_IMAGE_TARBALL is the release.
# Sourced with $root set to the project folder.
check_sdl_image_tarball() {
  [ -r "$SDL_IMAGE_TARBALL" ] || { echo "$1: no SDL_image tarball at $SDL_IMAGE_TARBALL" >&2; exit 1; }
  echo "$SDL_IMAGE_SHA256  $SDL_IMAGE_TARBALL" | sha256sum -c --quiet - ||
    { echo "$1: $SDL_IMAGE_TARBALL is not the SDL_image 1.2.12 release (sha256 differs)" >&2; exit 1; }
}

# library_key FILE...: the name of a prefix built from these files (the
# platform's recipe, its toolchain or patches) by the shared recipe, with
# the lines on standard input (the compiler's and the sources' versions)
# and the SDL_image release.
library_key() {
  { cat "$@" "$root/scripts/recipes/libraries.sh" -; echo "$SDL_IMAGE_SHA256"; } | sha256sum | cut -c1-16
}

# library_prefix BUILDER KIND KEY RECIPE [NAME=VALUE...]: sets `prefix` to
# the cache's KIND-KEY, built there first by RECIPE PREFIX WORKDIR (with the
# NAME=VALUE settings in its environment) unless a whole one is there. A
# prefix moved from elsewhere still names its old place in its .pc files, so
# the link would look there: it is built again. Prefixes of other keys are
# of no more use and go.
library_prefix() {
  local builder=$1 kind=$2 key=$3 recipe=$4
  shift 4
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/nukechase
  prefix=$cache/$kind-$key
  if [ -e "$prefix/.complete" ] && ! grep -qx "prefix=$prefix" "$prefix/lib/pkgconfig/sdl.pc" 2>/dev/null; then
    echo "$builder: $prefix was built for another place; building it again" >&2
    rm -f "$prefix/.complete"
  fi
  if [ -e "$prefix/.complete" ]; then
    echo "$builder: libraries from $prefix" >&2
    return
  fi
  echo "$builder: building the libraries into $prefix" >&2
  rm -rf "$prefix"
  env "$@" "$recipe" "$prefix" "$cache/work-$kind-$key"
  rm -rf "$cache/work-$kind-$key"
  touch "$prefix/.complete"
  find "$cache" -mindepth 1 -maxdepth 1 -name "$kind-*" ! -name "$kind-$key" -exec rm -rf {} +
}

# cmake_against_prefix BUILD_DIR CMAKE_ARGUMENTS...: configures the project
# into BUILD_DIR against $prefix. pkg-config's answers stay in CMake's cache,
# so a folder configured against another prefix starts afresh.
cmake_against_prefix() {
  local dir=$1
  shift
  if [ "$(cat "$dir/configured-for" 2>/dev/null)" != "$prefix" ]; then
    rm -f "$dir/CMakeCache.txt" "$dir/configured-for"
  fi
  "$@" >&2
  echo "$prefix" >"$dir/configured-for"
}

# The version, from CMakeLists.txt's project(), where alone it is written.
project_version() {
  sed -n 's/^project(nukechase VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt"
}

# The last commit's time as SOURCE_DATE_EPOCH, unless the caller set one:
# the time of everything the same commit makes.
source_date_epoch() {
  local epoch
  if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$epoch
  fi
}

# pack_zip FOLDER NAME ZIP: FOLDER/NAME as ZIP, the same bytes for the same
# files: entries sorted, every one stamped with SOURCE_DATE_EPOCH in UTC
# (zip's DOS times are local), no owner or extra time fields, and the same
# modes whatever the umask.
pack_zip() {
  local folder=$1 name=$2 zip=$3
  chmod -R u=rwX,go=rX "$folder/$name"
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    find "$folder/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  fi
  rm -f "$zip"
  (cd "$folder" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip")
}
