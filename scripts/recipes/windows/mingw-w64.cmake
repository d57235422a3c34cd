# Cross-building for 64-bit Windows with Debian's mingw-w64, posix thread
# variant (std::mutex and std::thread for googletest). The libraries come
# from the prefix that scripts/recipes/windows/recipe.sh fills: pass it as
# -DNUKECHASE_WIN_PREFIX=DIR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUKECHASE_WIN_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${NUKECHASE_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUKECHASE_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${NUKECHASE_WIN_HOST}-windres)

set(NUKECHASE_WIN_PREFIX "" CACHE PATH "Prefix holding the cross-built libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUKECHASE_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${NUKECHASE_WIN_HOST} ${NUKECHASE_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's .pc files, never the build machine's.
if(NUKECHASE_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${NUKECHASE_WIN_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# The C and C++ runtimes (libgcc, libstdc++, winpthreads) linked into every
# program, so the zip needs no compiler DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The codecs in the prefix are static: their .pc files list what they need
# after them (libpng needs zlib) only for a static link.
set(PKG_CONFIG_ARGN --static)
