# What the tests of a cross build share, the Windows one's under Wine
# (tests/windows/) and those of other Linux machines under qemu-user
# (tests/qemu/): GoogleTest built with the cross compiler, the unit tests,
# and the native program that their whole runs are held against. The unit
# tests are those of the platform-neutral parts, the same as natively, and
# those of the platform layer in unit/${kestrovan_platform}/.

# GoogleTest built from its sources with the cross compiler.
include(${CMAKE_CURRENT_LIST_DIR}/googletest_source.cmake)
if(NOT KESTROVAN_GOOGLETEST_FOUND)
  message(FATAL_ERROR "The tests need GoogleTest's sources in ${KESTROVAN_GOOGLETEST_SOURCE}: install the Debian package googletest")
endif()
include(GoogleTest)

set(unit ${PROJECT_SOURCE_DIR}/tests/unit)
file(GLOB kestrovan_unit_tests CONFIGURE_DEPENDS ${unit}/*_test.cpp ${unit}/${kestrovan_platform}/*_test.cpp)
add_executable(kestrovan_tests ${kestrovan_unit_tests})
target_include_directories(kestrovan_tests PRIVATE ${unit} ${unit}/${kestrovan_platform}
                           ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(kestrovan_tests PRIVATE kestrovan_core GTest::gtest_main)
target_compile_options(kestrovan_tests PRIVATE ${kestrovan_warnings})
# The files that the tests read, by paths of this machine. Under Wine such a
# path is one on drive Z: (this machine's root), whatever drive the test
# stands on: its scratch directories are on C:.
if(WIN32)
  set(kestrovan_source_path Z:${PROJECT_SOURCE_DIR})
else()
  set(kestrovan_source_path ${PROJECT_SOURCE_DIR})
endif()
target_compile_definitions(kestrovan_tests PRIVATE
  KESTROVAN_TESTDATA="${kestrovan_source_path}/tests/data"
  KESTROVAN_MANUAL="${kestrovan_source_path}/man/kestrovan.1")

# The native build of the same sources, made here unless one is named.
set(KESTROVAN_NATIVE_PROGRAM "" CACHE FILEPATH "The native kestrovan that the cross build's runs are held against")
if(KESTROVAN_NATIVE_PROGRAM)
  set(kestrovan_native_program ${KESTROVAN_NATIVE_PROGRAM})
else()
  include(ExternalProject)
  ExternalProject_Add(kestrovan_native
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/native
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(kestrovan_native_program ${CMAKE_BINARY_DIR}/native/kestrovan)
endif()
