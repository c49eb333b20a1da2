# Kestrovan for Debian's armhf, cross-built (see debian-cross.cmake):
#   cmake -S . -B build-armhf --toolchain cmake/debian-armhf.cmake
set(kestrovan_debian_architecture armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
