# Run by cpack after it made its packages (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/reproducible.cmake). The members of a Debian package's outer ar
# archive (debian-binary, control.tar.*, data.tar.*) carry the modes of the
# work files that cpack wrote them from, which follow the umask. ar writes
# them again, in the same order, in its deterministic mode: each with mode
# 644, owner and group 0 and time 0.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(members ${package}.members)
  file(REMOVE_RECURSE ${members})
  file(MAKE_DIRECTORY ${members})
  execute_process(COMMAND ${CPACK_KESTROVAN_AR} t ${package} OUTPUT_VARIABLE names RESULT_VARIABLE listed)
  execute_process(COMMAND ${CPACK_KESTROVAN_AR} x ${package} WORKING_DIRECTORY ${members} RESULT_VARIABLE extracted)
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  if(NOT listed EQUAL 0 OR NOT extracted EQUAL 0 OR NOT names)
    message(FATAL_ERROR "${CPACK_KESTROVAN_AR} cannot read ${package}")
  endif()
  file(REMOVE ${package})
  execute_process(COMMAND ${CPACK_KESTROVAN_AR} rcD ${package} ${names} WORKING_DIRECTORY ${members}
                  RESULT_VARIABLE written)
  if(NOT written EQUAL 0)
    message(FATAL_ERROR "${CPACK_KESTROVAN_AR} cannot write ${package}")
  endif()
  file(REMOVE_RECURSE ${members})
endforeach()
