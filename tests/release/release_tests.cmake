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
set(static_tests ${PROJECT_SOURCE_DIR}/tests/release)

if(CMAKE_CROSSCOMPILING)
  add_test(NAME static.archive COMMAND bash ${static_tests}/archive_test.sh ${kestrovan_native_program}
           ${static_archive} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(static.archive PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  return()
endif()
add_test(NAME static.archive COMMAND bash ${static_tests}/archive_test.sh $<TARGET_FILE:kestrovan>
         ${static_archive} qemu-x86_64)
add_test(NAME static.chroot COMMAND bash ${static_tests}/chroot_test.sh $<TARGET_FILE:kestrovan> ${static_archive})
# Two releases of the program for x86-64 and its package, made apart.
add_test(NAME static.release COMMAND bash ${static_tests}/release_test.sh $<TARGET_FILE:kestrovan> ${static_archive}
         ${CMAKE_BUILD_TYPE})
set_tests_properties(static.archive static.chroot static.release PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
set_tests_properties(static.release PROPERTIES PROCESSORS 4)
add_test(NAME e2e.package_test COMMAND bash ${static_tests}/package_test.sh $<TARGET_FILE:kestrovan>)
add_test(NAME e2e.plain_build_test COMMAND bash ${static_tests}/plain_build_test.sh $<TARGET_FILE:kestrovan>)
add_test(NAME e2e.reproducible_build_test COMMAND bash ${static_tests}/reproducible_test.sh $<TARGET_FILE:kestrovan>)
set_tests_properties(e2e.package_test e2e.plain_build_test e2e.reproducible_build_test PROPERTIES
                     SKIP_RETURN_CODE 77 TIMEOUT 300)
# Two builds of each platform's program and package, eight compilers at a time.
set_tests_properties(e2e.reproducible_build_test PROPERTIES TIMEOUT 900 PROCESSORS 8)
# The tests that build the source afresh, with the default compiler and the
# cross compilers, whatever this build's compiler is.
set_tests_properties(e2e.reproducible_build_test e2e.plain_build_test PROPERTIES LABELS rebuild)
