# Reproducible builds: one source gives the same program and the same
# packages, byte for byte, in whatever directory, at whatever time and under
# whatever umask, time zone and locale they are built.

# The paths of the source and build directories become "." in everything the
# compiler writes (the debug information), at the link too, where the
# link-time optimiser compiles again.
foreach(directory ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  add_compile_options(-ffile-prefix-map=${directory}=.)
  add_link_options(-ffile-prefix-map=${directory}=.)
endforeach()
if(WIN32)
  # The PE header of a program holds the time of its link.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Directories made by the installation, in the packages too, have mode 0755
# under any umask. CMake makes those that it makes for the files that it
# installs with these permissions less the umask: an installation makes its
# directories beforehand (kestrovan_install_directories), and cpack sets the
# mode of every directory that it packs (package_modes.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)

# kestrovan_install_directories(COMPONENT DIRECTORY...): before the files of
# COMPONENT are installed, each DIRECTORY (under the prefix) and its parents,
# those that are missing, are made with mode 0755.
function(kestrovan_install_directories component)
  set(permissions ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  foreach(directory IN LISTS ARGN)
    string(CONFIGURE [[
      set(kestrovan_directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@directory@")
      set(kestrovan_missing "")
      while(NOT EXISTS "${kestrovan_directory}")
        list(PREPEND kestrovan_missing "${kestrovan_directory}")
        get_filename_component(kestrovan_parent "${kestrovan_directory}" DIRECTORY)
        if(kestrovan_parent STREQUAL kestrovan_directory)
          break()
        endif()
        set(kestrovan_directory "${kestrovan_parent}")
      endwhile()
      foreach(kestrovan_directory IN LISTS kestrovan_missing)
        file(MAKE_DIRECTORY "${kestrovan_directory}")
        file(CHMOD "${kestrovan_directory}" DIRECTORY_PERMISSIONS @permissions@)
      endforeach()
    ]] code @ONLY)
    install(CODE "${code}" COMPONENT ${component})
  endforeach()
endfunction()

# The release date, YYYY-MM-DD: that of the newest release in CHANGELOG.md,
# its first "## VERSION - YYYY-MM-DD", the one place that holds it. The
# manual page is dated with it. The time of every file in the packages is
# its midnight UTC, unless SOURCE_DATE_EPOCH is set (as distributions set
# it), at the configure or when cpack runs.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
kestrovan_newest_release_date(kestrovan_release_date)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(kestrovan_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  kestrovan_midnight_epoch(${kestrovan_release_date} kestrovan_source_date_epoch)
endif()

# The manual page as it is installed and packed: its .TH line names the
# version and the release date (@PROJECT_VERSION@, @kestrovan_release_date@).
set(kestrovan_manual_page ${PROJECT_BINARY_DIR}/kestrovan.1)
configure_file(${PROJECT_SOURCE_DIR}/man/kestrovan.1 ${kestrovan_manual_page} @ONLY)

# The scripts that cpack runs: before its installation, for the times; after
# the packages are made, for the outer archive of a Debian package, with ar,
# the archiver of the toolchain (GNU ar or one like it).
list(APPEND CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_times.cmake)
set(CPACK_KESTROVAN_SOURCE_DATE_EPOCH ${kestrovan_source_date_epoch})
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_members.cmake)
set(CPACK_KESTROVAN_AR ${CMAKE_AR})
