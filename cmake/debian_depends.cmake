# Run by cpack (CPACK_PROJECT_CONFIG_FILE) where dpkg-shlibdeps cannot name
# the package's dependency: in a cross build, whose target's C library dpkg
# does not know, or without dpkg-dev. The program needs the C library only
# (the C++ runtime is linked in), from the release that brought the newest
# GLIBC_ version among the symbols it binds to: Debian's libc6 of that
# release holds them all. For amd64 this names what dpkg-shlibdeps names.
if(CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND ${CPACK_KESTROVAN_READELF} -W --dyn-syms ${CPACK_KESTROVAN_PROGRAM}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  string(REGEX MATCHALL "@GLIBC_[0-9.]+" versions "${symbols}")
  set(newest "")
  foreach(version IN LISTS versions)
    string(REPLACE "@GLIBC_" "" version ${version})
    if(NOT newest OR version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  if(failed OR NOT newest)
    message(FATAL_ERROR "No GLIBC_ symbol version found in ${CPACK_KESTROVAN_PROGRAM}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
