# The Debian package: `cpack -G DEB` in the build directory.
#
# Debian ships manual pages compressed, so the package takes a gzipped copy
# of the page (component debian_manual) in place of the plain one that
# `cmake --install` puts down (component manual). gzip -n leaves out the name
# and time stamp, so the same page always gives the same bytes.
find_program(KESTROVAN_GZIP gzip)
set(kestrovan_packaged_components program)
if(KESTROVAN_GZIP)
  set(compressed_page ${CMAKE_CURRENT_BINARY_DIR}/kestrovan.1.gz)
  add_custom_command(OUTPUT ${compressed_page}
    COMMAND ${KESTROVAN_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/kestrovan.1 > ${compressed_page}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/kestrovan.1
    VERBATIM)
  add_custom_target(kestrovan_compressed_manual ALL DEPENDS ${compressed_page})
  install(FILES ${compressed_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT debian_manual EXCLUDE_FROM_ALL)
  list(APPEND kestrovan_packaged_components debian_manual)
else()
  list(APPEND kestrovan_packaged_components manual)
endif()

set(KESTROVAN_MAINTAINER "Kestrovan developers <kestrovan@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kestrovan)
set(CPACK_PACKAGE_VENDOR "Kestrovan developers")
set(CPACK_PACKAGE_CONTACT "${KESTROVAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "deploys a Federation fighter force into a free sector of a TW2002 game")
set(CPACK_PACKAGE_DESCRIPTION "\
Started in the directory of a TW2002 game with a formation code and a
maximum fighter count, kestrovan picks a random sector of twdata.dat that
holds no fighters, deploys a random force there, owned by the Federation,
writes that one 126-byte record back and reports each stage in colour.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${kestrovan_packaged_components})
set(CPACK_DEBIAN_PACKAGE_NAME kestrovan)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTROVAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libc6 that the program needs; without it (no
# dpkg-dev) the package asks for the glibc it was built against.
find_program(KESTROVAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTROVAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  execute_process(COMMAND ldd --version OUTPUT_VARIABLE ldd_version ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" glibc_version "${ldd_version}")
  if(glibc_version)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${glibc_version})")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  endif()
endif()

include(CPack)
