# Run by CPack before it packs: the times of everything in the package are
# the last commit's, so the same commit makes the same bytes. CPack takes
# them from SOURCE_DATE_EPOCH; one set by the caller stands. Outside a git
# checkout the files keep their own times.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${CPACK_NUKECHASE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()
