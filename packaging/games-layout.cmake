# Run by CPack between installing into its staging folder and packing it:
# moves the launchers from bin/ to games/ beside it, where Debian keeps the
# commands of games. The launchers reach the programs and the data through
# the prefix, so they work from either folder.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
if(CPACK_NUKECHASE_LAUNCHER_DIR MATCHES "/")
  message(FATAL_ERROR "the Debian package wants the launchers one folder under the prefix, not in ${CPACK_NUKECHASE_LAUNCHER_DIR}")
endif()
set(prefix ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(RENAME ${prefix}/${CPACK_NUKECHASE_LAUNCHER_DIR} ${prefix}/games)
