# Kestrovan for Debian's i386, cross-built (see debian-cross.cmake):
#   cmake -S . -B build-i386 --toolchain cmake/debian-i386.cmake
set(kestrovan_debian_architecture i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
