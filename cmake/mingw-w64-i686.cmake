# kestrovan.exe for 32-bit Windows, cross-built (see mingw-w64.cmake):
#   cmake -S . -B build-windows-x86 --toolchain cmake/mingw-w64-i686.cmake
set(kestrovan_mingw_machine i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
