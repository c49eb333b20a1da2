# The program for any Linux machine, whatever its C library or none
# (-DKESTROVAN_STATIC=ON, for scripts/release): glibc is linked in too, and
# the archive kestrovan-VERSION-linux-MACHINE.tar.gz of it, its manual page,
# the operators' README (packaging/linux/README, which names the archive)
# and LICENSE is made beside it. MACHINE is what `uname -m` prints on
# such a machine (CMAKE_SYSTEM_PROCESSOR, which cmake/debian-cross.cmake sets
# so for the other machines).
#
# A static program, not a position-independent one (-static-pie): GCC's
# driver binds the C library dynamically again after the -static-libstdc++
# of every Linux build, and armhf's and s390x's glibc have no start file for
# one. -static drops the -pie that CMake links the program with. The link
# fails on any warning, and so on glibc's for calls that a static program
# cannot make alone (the name service, dlopen, iconv's modules).
target_link_options(kestrovan PRIVATE -static -Wl,--fatal-warnings)

find_program(KESTROVAN_TAR tar)
find_program(KESTROVAN_GZIP gzip)
if(NOT KESTROVAN_TAR OR NOT KESTROVAN_GZIP)
  message(FATAL_ERROR "The archive of the static program is made with GNU tar and gzip: install the Debian packages tar and gzip")
endif()
set(kestrovan_archive kestrovan-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(kestrovan_archive_readme ${CMAKE_CURRENT_BINARY_DIR}/archive-texts/README)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/README ${kestrovan_archive_readme} @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${kestrovan_archive}.tar.gz
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${kestrovan_archive} -DPROGRAM=$<TARGET_FILE:kestrovan>
    -DMANUAL=${kestrovan_manual_page} -DREADME=${kestrovan_archive_readme} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSTRIP=${CMAKE_STRIP} -DTAR=${KESTROVAN_TAR} -DGZIP=${KESTROVAN_GZIP}
    -DSOURCE_DATE_EPOCH=${kestrovan_source_date_epoch} -P ${CMAKE_CURRENT_LIST_DIR}/linux_archive.cmake
  DEPENDS kestrovan ${CMAKE_CURRENT_LIST_DIR}/linux_archive.cmake
    ${kestrovan_manual_page} ${kestrovan_archive_readme} ${PROJECT_SOURCE_DIR}/LICENSE
  VERBATIM)
add_custom_target(kestrovan_archive ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${kestrovan_archive}.tar.gz)
