# kestrovan.exe for 64-bit Windows, cross-built (see mingw-w64.cmake):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(kestrovan_mingw_machine x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
