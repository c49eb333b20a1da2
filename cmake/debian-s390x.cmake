# Kestrovan for Debian's s390x, cross-built (see debian-cross.cmake):
#   cmake -S . -B build-s390x --toolchain cmake/debian-s390x.cmake
set(kestrovan_debian_architecture s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
