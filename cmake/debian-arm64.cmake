# Kestrovan for Debian's arm64, cross-built (see debian-cross.cmake):
#   cmake -S . -B build-arm64 --toolchain cmake/debian-arm64.cmake
set(kestrovan_debian_architecture arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
