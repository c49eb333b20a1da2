# The tests of what a release is (scripts/release, docs/release.md), all
# labelled release, included by tests/CMakeLists.txt and
# tests/qemu/CMakeLists.txt:
#   release.package: what `cmake --install` puts down, and this build's
#     Debian package, lintian's view of it and a run of the program in it;
#   release.archive: the static program's archive (cmake/static_program.cmake),
#     built in static/ of this build directory for the same machine: its
#     layout, modes, times and program, and the archived program under
#     qemu-user (x86-64's too) held against the native build, in the runs of
#     tests/e2e/compared_runs.sh and at the run lock;
#   release.chroot (this machine's only): deployments by it in an empty
#     directory tree, as root;
#   release.plain_build (this machine's only): a build with every test
#     dependency hidden;
#   release.reproducible (this machine's only): scripts/release in two
#     clones, made apart, every file of dist/ compared.
# The static program is built as a release builds it: no compiler or linker
# flags from the environment (a sanitizer's, say, which a static link cannot
# take).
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
set(release_tests ${PROJECT_SOURCE_DIR}/tests/release)

if(CMAKE_CROSSCOMPILING)
  add_test(NAME release.package COMMAND bash ${release_tests}/package_test.sh $<TARGET_FILE:kestrovan>
           ${kestrovan_debian_architecture} ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_test(NAME release.archive COMMAND bash ${release_tests}/archive_test.sh ${kestrovan_native_program}
           ${static_archive} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(release.package release.archive PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS release)
  return()
endif()
add_test(NAME release.package COMMAND bash ${release_tests}/package_test.sh $<TARGET_FILE:kestrovan>)
# The archived program under the qemu-user program of this machine, from the
# table of machines; on a machine that is not in it, qemu-PROCESSOR.
include(${PROJECT_SOURCE_DIR}/cmake/machines.cmake)
kestrovan_machine(linux processor ${CMAKE_SYSTEM_PROCESSOR} kestrovan_native_machine OPTIONAL)
set(kestrovan_native_qemu qemu-${CMAKE_SYSTEM_PROCESSOR})
if(kestrovan_native_machine)
  list(GET kestrovan_native_machine 3 kestrovan_native_qemu)
endif()
add_test(NAME release.archive COMMAND bash ${release_tests}/archive_test.sh $<TARGET_FILE:kestrovan>
         ${static_archive} ${kestrovan_native_qemu})
add_test(NAME release.chroot COMMAND bash ${release_tests}/chroot_test.sh $<TARGET_FILE:kestrovan> ${static_archive})
add_test(NAME release.plain_build COMMAND bash ${release_tests}/plain_build_test.sh $<TARGET_FILE:kestrovan>)
add_test(NAME release.reproducible COMMAND bash ${release_tests}/reproducible_test.sh $<TARGET_FILE:kestrovan>
         ${static_archive} ${CMAKE_BUILD_TYPE})
set_tests_properties(release.package release.archive release.chroot release.plain_build release.reproducible
                     PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS release)
# Two whole releases, one after the other, eight compilers at a time.
set_tests_properties(release.reproducible PROPERTIES TIMEOUT 900 PROCESSORS 8)
