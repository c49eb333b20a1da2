# Run by cpack before it installs the files to pack (CPACK_INSTALL_SCRIPTS,
# set in cmake/reproducible.cmake). CPack gives every file in its archives
# the time SOURCE_DATE_EPOCH, and so does strip to the PE header of a Windows
# program: that of the environment, else the one of the configure. A ZIP
# holds local times: those of UTC.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KESTROVAN_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC)
