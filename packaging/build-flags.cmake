# How the programs that people run are built: hardened, and the same bytes
# from the same sources whatever folder they were built in.
#
#   nukechase_shipped(TARGET...)   the installed programs (and the zip's):
#                                  hardened compile and link, no build paths
#   nukechase_hardened(TARGET...)  the hardened compile alone, for the demo's
#                                  sources as the tests run them
#
# Linux: Debian's own flags for C++ programs, from dpkg-buildflags with every
# hardening feature (fortify, stack protector, format checks, relro, bind
# now, PIE), and what Debian 12's dpkg does not yet add there: stack clash
# protection and control-flow protection (CET on x86-64, branch protection
# on arm64). Without dpkg-buildflags the same flags are written out here.
# Windows (mingw-w64): ASLR with high-entropy addresses, DEP, and the stack
# protector, its library linked in.
#
# WebAssembly (the browser build) has none of it to take: its code and
# return addresses lie outside the memory a program can write, and indirect
# calls are checked by their type; the C library there has no stack
# protector's guard either.
#
# The sanitizer build and NUKECHASE_HARDEN=OFF leave all of it out.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

option(NUKECHASE_HARDEN "Build the installed programs with the distribution's hardening flags" ON)

set(NUKECHASE_HARDEN_COMPILE "")
set(NUKECHASE_HARDEN_LINK "")
set(NUKECHASE_HARDEN_LIBRARIES "")

if(NUKECHASE_HARDEN AND NOT NUKECHASE_SANITIZE AND NOT EMSCRIPTEN)
  if(WIN32)
    # The stack protector's few functions come from libssp: linked in
    # statically, so no libssp DLL travels with the zip.
    set(CMAKE_REQUIRED_FLAGS "-fstack-protector-strong")
    set(CMAKE_REQUIRED_LIBRARIES -l:libssp.a)
    check_cxx_source_compiles("int main(int c, char **v) { char b[64]; b[c % 64] = *v[0]; return b[1]; }"
                              NUKECHASE_WIN_SSP)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(NUKECHASE_WIN_SSP)
      list(APPEND NUKECHASE_HARDEN_COMPILE -fstack-protector-strong)
      set(NUKECHASE_HARDEN_LIBRARIES -l:libssp.a)
    endif()
    list(APPEND NUKECHASE_HARDEN_LINK -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  else()
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(DPKG_BUILDFLAGS)
      foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
          COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
          OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # The build type keeps its own optimisation and debug information,
        # and the paths are mapped below, for both folders.
        list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
        if(kind STREQUAL LDFLAGS)
          list(APPEND NUKECHASE_HARDEN_LINK ${flags})
        else()
          list(APPEND NUKECHASE_HARDEN_COMPILE ${flags})
        endif()
      endforeach()
    else()
      list(APPEND NUKECHASE_HARDEN_COMPILE -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
           -Werror=format-security)
      list(APPEND NUKECHASE_HARDEN_LINK -Wl,-z,relro -Wl,-z,now)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(more -fstack-clash-protection -mbranch-protection=standard)
    else()
      set(more -fstack-clash-protection -fcf-protection)
    endif()
    foreach(flag ${more})
      string(MAKE_C_IDENTIFIER "NUKECHASE_HAS${flag}" known)
      check_cxx_compiler_flag(${flag} ${known})
      if(${known} AND NOT flag IN_LIST NUKECHASE_HARDEN_COMPILE)
        list(APPEND NUKECHASE_HARDEN_COMPILE ${flag})
      endif()
    endforeach()
    # glibc's checked calls need the optimiser; a Debug build goes without.
    list(TRANSFORM NUKECHASE_HARDEN_COMPILE REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
    check_pie_supported(LANGUAGES CXX)
  endif()
endif()

function(nukechase_hardened)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${NUKECHASE_HARDEN_COMPILE})
    # What that code calls (libssp on Windows), for whatever links it in.
    target_link_libraries(${target} PUBLIC ${NUKECHASE_HARDEN_LIBRARIES})
    if(NUKECHASE_HARDEN AND NOT NUKECHASE_SANITIZE AND NOT WIN32 AND NOT EMSCRIPTEN)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
  endforeach()
endfunction()

function(nukechase_shipped)
  nukechase_hardened(${ARGN})
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE ${NUKECHASE_HARDEN_LINK})
    # Nothing of the folders it was built in stays in a program (its debug
    # information, and the build ID made from it): the build folder is
    # mapped last, since it may lie inside the source folder.
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                           -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  endforeach()
endfunction()
