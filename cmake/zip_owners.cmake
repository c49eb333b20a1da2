# Run by cpack after it made its packages (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/windows.cmake). CPack before CMake 4.3 writes the user and group ids
# of whoever runs it into a ZIP, in the Unix field of each entry's local and
# central headers (Info-ZIP's "ux": the tag 75 78, the size 0b 00, the
# version 01, then 04 and the four bytes of the user id, 04 and the four of
# the group id). Both become 0, as in the .deb, in place: the field is
# neither compressed nor under a checksum.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(READ ${zip} bytes HEX)
  set(offsets "")
  set(searched 0)
  while(TRUE)
    string(FIND "${bytes}" "75780b000104" found)
    if(found EQUAL -1)
      break()
    endif()
    math(EXPR at "${searched} + ${found}")
    math(EXPR next "${found} + 1")
    string(SUBSTRING "${bytes}" ${next} -1 bytes)
    math(EXPR searched "${searched} + ${next}")
    # A field starts at a whole byte; the bytes of the ids are at 6 and 11.
    math(EXPR odd "${at} % 2")
    if(NOT odd)
      math(EXPR field "${at} / 2")
      math(EXPR user "${field} + 6")
      math(EXPR group "${field} + 11")
      list(APPEND offsets ${user} ${group})
    endif()
  endwhile()
  if(NOT offsets)
    message(FATAL_ERROR "${zip} holds no Unix field with the owner of its entries")
  endif()
  foreach(offset IN LISTS offsets)
    execute_process(COMMAND dd if=/dev/zero of=${zip} bs=1 seek=${offset} count=4 conv=notrunc
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "dd cannot write the owner of the entries into ${zip}")
    endif()
  endforeach()
endforeach()
