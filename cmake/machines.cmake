# kestrovan_machine(SYSTEM COLUMN VALUE VARIABLE [OPTIONAL]): the line of
# machines.txt of the system (linux or windows) whose column COLUMN (name,
# triplet or processor) is VALUE, in VARIABLE as the list of its name,
# triplet, processor and runner. Where there is none: a fatal error, or with
# OPTIONAL an empty VARIABLE.
function(kestrovan_machine system column value variable)
  set(columns name triplet processor)
  list(FIND columns ${column} index)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt lines REGEX "^${system} ")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^${system} +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+)" matched "${line}")
    set(fields ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    list(GET fields ${index} field)
    if(field STREQUAL value)
      set(${variable} ${fields} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} "" PARENT_SCOPE)
  if(NOT ARGV4 STREQUAL OPTIONAL)
    message(FATAL_ERROR "cmake/machines.txt has no ${system} machine whose ${column} is '${value}'")
  endif()
endfunction()
