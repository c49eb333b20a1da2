# Cross-builds Kestrovan for another of Debian's architectures with Debian's
# cross compilers (package g++-TRIPLET), included by cmake/debian-ARCH.cmake,
# which names the architecture in kestrovan_debian_architecture:
#   cmake -S . -B build-armhf --toolchain cmake/debian-armhf.cmake
# The tests run under qemu-user (package qemu-user), with the target's C
# library from /usr/TRIPLET, where the cross compiler's libc6-dev-ARCH-cross
# keeps it.

# The architecture's GNU triplet, processor and qemu-user program, from the
# table of machines.
include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
kestrovan_machine(linux name ${kestrovan_debian_architecture} kestrovan_cross_machine)
list(GET kestrovan_cross_machine 1 kestrovan_target)
list(GET kestrovan_cross_machine 2 CMAKE_SYSTEM_PROCESSOR)
list(GET kestrovan_cross_machine 3 kestrovan_qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${kestrovan_target})
set(CMAKE_C_COMPILER ${kestrovan_target}-gcc)
set(CMAKE_CXX_COMPILER ${kestrovan_target}-g++)
# The archivers that understand the compiler's link-time objects.
set(CMAKE_AR ${kestrovan_target}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${kestrovan_target}-gcc-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kestrovan_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the target's libraries only (those of Debian's multiarch
# packages, libvterm-dev:ARCH say), never the host's, as Debian's
# TRIPLET-pkg-config does.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${kestrovan_target}/pkgconfig:/usr/${kestrovan_target}/lib/pkgconfig:/usr/share/pkgconfig)

# The program runs under qemu-user, with the target's dynamic loader and C
# library. The loader reads the host's /etc/ld.so.cache, which names the
# host's own 32-bit libraries (libc6-i386 in /lib32, which clang's runtime
# pulls in; under qemu-i386 its threads and forked children hang or crash), so
# the target's come first. A clock frozen by libfaketime is preloaded into
# qemu itself, which serves the program's clock calls with the host's; -U
# keeps the program's own loader from trying to load that host library.
set(CMAKE_CROSSCOMPILING_EMULATOR ${kestrovan_qemu} -L /usr/${kestrovan_target}
    -E LD_LIBRARY_PATH=/usr/${kestrovan_target}/lib -U LD_PRELOAD)
