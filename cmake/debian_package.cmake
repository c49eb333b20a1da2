# The Debian package: `cpack -G DEB` in the build directory.
#
# The files for the package only are in component debian, which
# `cmake --install` leaves out: the copyright and the changelog in Debian's
# forms, and the manual page compressed, as Debian ships it, in place of the
# plain one (component manual). gzip -n leaves out the name and time stamp, so
# the same text always gives the same bytes.
#
# The maintainer is the project, not a person: its address is also where
# faults are reported (the manual page's REPORTING BUGS, the README).
set(KESTROVAN_MAINTAINER "Kestrovan developers <developers@kestrovan.example>"
  CACHE STRING "Maintainer field of the Debian package")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The copyright file in the machine-readable format, with the terms of LICENSE
# as the text of the Expat licence.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(FIND "${license_text}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${license_text}" ${terms_start} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n" "\n " license_text " ${license_text}")
string(REPLACE "\n \n" "\n .\n" kestrovan_license_text "${license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.in debian/copyright @ONLY)

# The Debian changelog, made from CHANGELOG.md (cmake/changelog.cmake).
kestrovan_debian_changelog(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)

set(debian_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrovan)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright DESTINATION ${debian_docdir}
  COMPONENT debian EXCLUDE_FROM_ALL)
set(kestrovan_packaged_components program debian)

# kestrovan_package_compressed(SOURCE DESTINATION): SOURCE, gzipped, goes
# into the package at DESTINATION.
function(kestrovan_package_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/debian/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${KESTROVAN_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(kestrovan_compressed_${name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination} COMPONENT debian EXCLUDE_FROM_ALL)
endfunction()

find_program(KESTROVAN_GZIP gzip)
if(KESTROVAN_GZIP)
  kestrovan_package_compressed(${kestrovan_manual_page} ${CMAKE_INSTALL_MANDIR}/man1)
  kestrovan_package_compressed(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog ${debian_docdir})
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog DESTINATION ${debian_docdir}
    COMPONENT debian EXCLUDE_FROM_ALL)
  list(APPEND kestrovan_packaged_components manual)
endif()

set(CPACK_PACKAGE_NAME kestrovan)
set(CPACK_PACKAGE_VENDOR "Kestrovan developers")
set(CPACK_PACKAGE_CONTACT "${KESTROVAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "tool to deploy Federation fighters in a free sector of a TW2002 game")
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
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross build (cmake/debian-cross.cmake) is packaged for its target;
# otherwise CPack asks dpkg for this machine's architecture.
if(kestrovan_debian_architecture)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kestrovan_debian_architecture})
endif()
# dpkg-shlibdeps names the libc6 that the program needs; where it cannot,
# the program's symbol versions do (debian_depends.cmake).
find_program(KESTROVAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTROVAN_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian_depends.cmake)
  set(CPACK_KESTROVAN_READELF ${CMAKE_READELF})
  set(CPACK_KESTROVAN_PROGRAM ${CMAKE_CURRENT_BINARY_DIR}/kestrovan)
endif()

include(CPack)
