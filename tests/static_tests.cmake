# The static program for any Linux (cmake/static_program.cmake) of the same
# sources, built in static/ of this build directory for the same machine, and
# its tests, included by tests/CMakeLists.txt and tests/qemu/CMakeLists.txt:
#   static.archive: the archive's layout, modes, times and program, and the
#     archived program under qemu-user (x86-64's too) held against the native
#     build, in the runs of tests/e2e/compared_runs.sh and at the run lock;
#   static.chroot (this machine's only): deployments by it in an empty
#     directory tree, as root;
#   static.release (this machine's only): scripts/release in two clones.
# Built as a release builds it: no compiler or linker flags from the
# environment (a sanitizer's, say, which a static link cannot take).
include(ExternalProject)
set(static_arguments -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DKESTROVAN_STATIC=ON
    -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS=)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND static_arguments -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
ExternalProject_Add(kestrovan_static
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/static
  CMAKE_ARGS ${static_arguments}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
set(static_archive ${CMAKE_BINARY_DIR}/static/kestrovan-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
set(static_tests ${PROJECT_SOURCE_DIR}/tests/static)

if(CMAKE_CROSSCOMPILING)
  add_test(NAME static.archive COMMAND bash ${static_tests}/archive_test.sh ${kestrovan_native_program}
           ${static_archive} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(static.archive PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  return()
endif()
# The archived program under the qemu-user program of this machine, from the
# table of machines; on a machine that is not in it, qemu-PROCESSOR.
include(${PROJECT_SOURCE_DIR}/cmake/machines.cmake)
kestrovan_machine(linux processor ${CMAKE_SYSTEM_PROCESSOR} kestrovan_native_machine OPTIONAL)
set(kestrovan_native_qemu qemu-${CMAKE_SYSTEM_PROCESSOR})
if(kestrovan_native_machine)
  list(GET kestrovan_native_machine 3 kestrovan_native_qemu)
endif()
add_test(NAME static.archive COMMAND bash ${static_tests}/archive_test.sh $<TARGET_FILE:kestrovan>
         ${static_archive} ${kestrovan_native_qemu})
add_test(NAME static.chroot COMMAND bash ${static_tests}/chroot_test.sh $<TARGET_FILE:kestrovan> ${static_archive})
# Two releases of the program for x86-64 and its package, made apart.
add_test(NAME static.release COMMAND bash ${static_tests}/release_test.sh $<TARGET_FILE:kestrovan> ${static_archive}
         ${CMAKE_BUILD_TYPE})
set_tests_properties(static.archive static.chroot static.release PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
set_tests_properties(static.release PROPERTIES PROCESSORS 4)
