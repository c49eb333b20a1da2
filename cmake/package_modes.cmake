# Run by cpack once it has installed the files to pack, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS, set in cmake/reproducible.cmake). Every directory
# to pack gets mode 0755: cpack and the installation make them with the
# umask's mode, which would end up in the package.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS staged)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
endforeach()
