# The Windows build (cmake/mingw-w64-MACHINE.cmake): kestrovan.exe, a ZIP of
# it with the texts for Windows, and its tests under Wine.

# Everything is linked in, the threads library of the C++ runtime too: with
# only -static-libstdc++ -static-libgcc the program needs libwinpthread-1.dll,
# which Windows does not ship, and does not start. It imports only the DLLs
# of Windows itself (KERNEL32, msvcrt).
target_link_options(kestrovan PRIVATE -static -Wl,--gc-sections)

# The version resource (packaging/windows/kestrovan.rc), compiled by the
# toolchain's windres: the project's version, as four numbers and as text,
# and the copyright line of the licence.
enable_language(RC)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kestrovan_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT kestrovan_copyright)
  message(FATAL_ERROR "LICENSE holds no line \"Copyright ...\" for the version resource")
endif()
set(kestrovan_version_numbers ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kestrovan.rc ${CMAKE_CURRENT_BINARY_DIR}/kestrovan.rc @ONLY)
target_sources(kestrovan PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kestrovan.rc)

# The ZIP (`cpack` in the build directory): one folder, the one that
# README.txt names, with the program and the texts for Windows, all with CR LF
# line ends: the operators' README.txt, the sample deploy.bat, the licence, and
# the manual page as plain text, rendered here by groff. The sources of the
# texts keep LF line ends (.gitattributes).
# The folder and the ZIP are named by the machine, as the table of machines
# names it (cmake/machines.txt): x86_64 for 64-bit Windows, x86 for 32-bit,
# as Windows names that one (x86-based PC, Program Files (x86)).
include(${PROJECT_SOURCE_DIR}/cmake/machines.cmake)
kestrovan_machine(windows processor ${CMAKE_SYSTEM_PROCESSOR} kestrovan_windows_row)
list(GET kestrovan_windows_row 0 kestrovan_windows_machine)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(kestrovan_windows_bits 32-bit)
else()
  set(kestrovan_windows_bits 64-bit)
endif()
set(kestrovan_zip_folder kestrovan-${PROJECT_VERSION}-windows-${kestrovan_windows_machine})
install(TARGETS kestrovan RUNTIME DESTINATION . COMPONENT program)
set(windows_texts ${CMAKE_CURRENT_BINARY_DIR}/windows-texts)
# README.txt names the folder, the version and the machine
# (@kestrovan_zip_folder@, @PROJECT_VERSION@, @kestrovan_windows_machine@,
# @kestrovan_windows_bits@).
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/deploy.bat ${windows_texts}/deploy.bat @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${windows_texts}/README.txt ${windows_texts}/deploy.bat ${windows_texts}/LICENSE.txt
        DESTINATION . COMPONENT program)
find_program(KESTROVAN_GROFF groff)
set(manual_text ${windows_texts}/kestrovan.txt)
if(KESTROVAN_GROFF)
  # Plain ASCII text: no hyphenation (HY=0), lines not stretched to the
  # margin (.ad l before the page), no bold, underline or overstrike and no
  # escape sequences (-P-cbou); tables through tbl.
  add_custom_command(OUTPUT ${manual_text}
    COMMAND sh -c "printf '.ad l\\n' | '${KESTROVAN_GROFF}' -t -man -Tascii -rHY=0 -P-cbou - '${kestrovan_manual_page}' | sed 's/$/\\r/' > '${manual_text}'"
    DEPENDS ${kestrovan_manual_page}
    VERBATIM)
  add_custom_target(kestrovan_manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION . COMPONENT program)
else()
  install(CODE "message(FATAL_ERROR \"The manual in the ZIP is rendered by groff: install the Debian package groff-base\")"
          COMPONENT program)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestrovan)
set(CPACK_PACKAGE_VENDOR "Kestrovan developers")
set(CPACK_PACKAGE_FILE_NAME ${kestrovan_zip_folder})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Packed as a component, the files go into the ZIP sorted by name; else in
# the order in which the file system lists the directory.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The owner of the entries: 0 and 0, whoever makes the ZIP. CPack before
# CMake 4.3 writes the builder's user and group ids, whatever these say, and
# zip_owners.cmake writes 0 over them.
set(CPACK_ARCHIVE_UID 0)
set(CPACK_ARCHIVE_GID 0)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip_owners.cmake)
set(CPACK_STRIP_FILES ON)
include(CPack)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
