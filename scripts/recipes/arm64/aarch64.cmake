# Cross-building for 64-bit ARM (Debian arm64) with Debian's cross compiler,
# against the arm64 libraries installed beside the build machine's own
# (multiarch: /usr/lib/aarch64-linux-gnu, found through the cross
# pkg-config). Programs built here run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NUKECHASE_CROSS_HOST aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${NUKECHASE_CROSS_HOST}-gcc)
set(CMAKE_CXX_COMPILER ${NUKECHASE_CROSS_HOST}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${NUKECHASE_CROSS_HOST})
set(PKG_CONFIG_EXECUTABLE ${NUKECHASE_CROSS_HOST}-pkg-config CACHE FILEPATH "pkg-config for arm64")

# The tests and tools run under the emulator, with the arm64 loader and
# libraries of this system.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# The Debian package is for arm64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
