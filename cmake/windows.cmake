# The Windows build (cmake/mingw-w64-x86_64.cmake): kestrovan.exe, its tests
# under Wine and a ZIP of the program with its README and manual.

# Its tests run under Wine, in a prefix of the build's own that is made on
# first use.
find_program(KESTROVAN_WINE wine)
if(KESTROVAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine_run.sh ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
endif()

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
