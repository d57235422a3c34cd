# Run by CPack before it packs the .deb: without dpkg-shlibdeps CPack would
# quietly make a package that depends on nothing, which installs and then
# cannot start for want of SDL. Better no package than that one.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(NUKECHASE_SHLIBDEPS dpkg-shlibdeps)
if(NOT NUKECHASE_SHLIBDEPS)
  message(FATAL_ERROR "nukechase: the Debian package needs dpkg-shlibdeps to name the libraries it "
                      "depends on (apt-get install dpkg-dev); no package made")
endif()
