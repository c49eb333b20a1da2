# What the build takes from CHANGELOG.md: the date of the newest release,
# at which every file in the packages is dated (cmake/reproducible.cmake),
# and the Debian changelog (cmake/debian_package.cmake). A release is a
# heading "## VERSION - YYYY-MM-DD", newest first.

# kestrovan_midnight_epoch(DATE VARIABLE): the seconds from 1970-01-01 to
# midnight UTC of DATE (YYYY-MM-DD, in the Gregorian calendar). The days are
# counted in years that begin in March, so that a leap day is the last day
# of its year.
function(kestrovan_midnight_epoch date variable)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date "${date}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${variable} ${seconds} PARENT_SCOPE)
endfunction()

# kestrovan_newest_release_date(VARIABLE): the date of the newest release,
# YYYY-MM-DD.
function(kestrovan_newest_release_date variable)
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings
       REGEX "^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  list(GET headings 0 newest)
  string(REGEX MATCH "[0-9-]+$" date "${newest}")
  set(${variable} ${date} PARENT_SCOPE)
endfunction()

# kestrovan_debian_changelog(FILE): the Debian changelog made from
# CHANGELOG.md, written to FILE (only when it changes). Each release
#
#   ## 1.0.0 - 2026-12-20
#
#   Text that is no item is left out.
#
#   - An item, its lines
#     indented; `code` loses its backquotes.
#
# becomes an entry, dated at midnight UTC of its day:
#
#   kestrovan (1.0.0) unstable; urgency=medium
#
#     * An item, its lines
#       indented; code loses its backquotes.
#
#    -- MAINTAINER  Sun, 20 Dec 2026 00:00:00 +0000
#
# with one blank line between two entries.
function(kestrovan_debian_changelog file)
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md text)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  # From Thursday, 1 January 1970.
  set(day_names Thu Fri Sat Sun Mon Tue Wed)
  set(changelog "")
  set(entry_end "")
  set(in_item FALSE)
  # One line at a time, cut off the text: as a CMake list the lines would
  # split at a ";" and join across a "[".
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^## ([^ ]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      kestrovan_midnight_epoch(${year}-${month}-${day} epoch)
      math(EXPR weekday "${epoch} / 86400 % 7")
      list(GET day_names ${weekday} day_name)
      math(EXPR month "1${month} - 101")
      list(GET month_names ${month} month_name)
      string(APPEND changelog "${entry_end}kestrovan (${version}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${KESTROVAN_MAINTAINER}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
      set(in_item FALSE)
    elseif(entry_end AND line MATCHES "^- (.*)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
      set(in_item TRUE)
    elseif(in_item AND line MATCHES "^  (.*)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    else()
      set(in_item FALSE)
    endif()
  endwhile()
  string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}${entry_end}")
  file(WRITE ${file}.new "${changelog}")
  configure_file(${file}.new ${file} COPYONLY)
endfunction()
