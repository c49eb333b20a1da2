# GoogleTest built from its sources with this build's compiler and C++
# library, for a build whose programs cannot link Debian's libgtest (made by
# g++ for libstdc++): a cross build, or one with libc++. Debian ships the
# sources in /usr/src/googletest (package googletest, which libgtest-dev
# pulls in). Sets KESTROVAN_GOOGLETEST_FOUND.
set(KESTROVAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for a build that cannot use libgtest")
if(EXISTS ${KESTROVAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(KESTROVAN_GOOGLETEST_FOUND TRUE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KESTROVAN_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  set(KESTROVAN_GOOGLETEST_FOUND FALSE)
endif()
