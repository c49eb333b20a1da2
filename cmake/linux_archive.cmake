# Makes the archive of the static program (cmake/static_program.cmake), run
# in the build directory as
#   cmake -DARCHIVE=NAME -DPROGRAM=... -DMANUAL=... -DREADME=... -DSOURCE_DIR=...
#         -DSTRIP=... -DTAR=... -DGZIP=... -DSOURCE_DATE_EPOCH=... -P linux_archive.cmake
# NAME.tar.gz holds the folder NAME with the program, stripped, its manual
# page, the operators' README and LICENSE. Like the packages, it comes out the same, byte
# for byte, wherever, whenever and under whatever umask it is made: the
# entries in the order of their names, owned by 0 and 0, with the modes 0755
# and 0644, dated at SOURCE_DATE_EPOCH (that of the environment, else the
# one of the configure), and no name or time in the gzip header.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
set(work ${ARCHIVE}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/${ARCHIVE})
execute_process(COMMAND ${STRIP} -o ${work}/${ARCHIVE}/kestrovan ${PROGRAM} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${STRIP} cannot strip ${PROGRAM}")
endif()
file(COPY ${MANUAL} ${README} ${SOURCE_DIR}/LICENSE DESTINATION ${work}/${ARCHIVE})
set(ENV{LC_ALL} C)
execute_process(
  # The modes: u=rwX,go=rX gives 0755 to the folder and the program (which
  # the linker made executable, under any umask) and 0644 to the rest.
  COMMAND ${TAR} --create --format=ustar --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u=rwX,go=rX --mtime=@${SOURCE_DATE_EPOCH} -C ${work} ${ARCHIVE}
  COMMAND ${GZIP} -9 -n
  OUTPUT_FILE ${ARCHIVE}.tar.gz.new
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE ${ARCHIVE}.tar.gz.new)
  message(FATAL_ERROR "${TAR} | ${GZIP} cannot make ${ARCHIVE}.tar.gz")
endif()
file(RENAME ${ARCHIVE}.tar.gz.new ${ARCHIVE}.tar.gz)
file(REMOVE_RECURSE ${work})
