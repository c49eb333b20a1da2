# Cross-builds the Windows program, kestrovan.exe, on Debian with MinGW-w64,
# included by cmake/mingw-w64-PROCESSOR.cmake, which names the processor in
# kestrovan_mingw_machine; the compiler's triplet comes from the table of
# machines (machines.txt):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build-windows-x86 --toolchain cmake/mingw-w64-i686.cmake
# The POSIX thread model of the compiler (g++-mingw-w64-x86-64-posix,
# g++-mingw-w64-i686-posix): the win32 one of GCC 12 has no std::mutex, which
# GoogleTest needs. The tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR,
# set in tests/windows/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${kestrovan_mingw_machine})

include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
kestrovan_machine(windows processor ${kestrovan_mingw_machine} kestrovan_windows_row)
list(GET kestrovan_windows_row 1 kestrovan_mingw_target)
set(CMAKE_C_COMPILER ${kestrovan_mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrovan_mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrovan_mingw_target}-windres)
# The archivers that understand the compiler's link-time objects.
set(CMAKE_AR ${kestrovan_mingw_target}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kestrovan_mingw_target}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kestrovan_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
