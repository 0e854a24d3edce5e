# SPDX-License-Identifier: GPL-3.0-or-later
# The releases, read from packaging/changelog (Debian's format, newest
# first). The version itself is the project's VERSION: its newest entry must
# name it, so the package, --version, the man page and the software
# centre's data cannot tell different numbers. Sets
#   KESTRIX_RELEASE_DATE        the newest entry's date, YYYY-MM-DD
#   KESTRIX_APPSTREAM_RELEASES  one <release/> line for each entry
set(KESTRIX_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRIX_CHANGELOG})
file(STRINGS ${KESTRIX_CHANGELOG} _kestrix_changelog_lines)

set(_kestrix_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(_kestrix_versions "")
set(_kestrix_dates "")
foreach(line IN LISTS _kestrix_changelog_lines)
    if(line MATCHES "^kestrix \\(([^)]+)\\) ")
        list(APPEND _kestrix_versions ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ -- .+>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(day ${CMAKE_MATCH_1})
        set(year ${CMAKE_MATCH_3})
        list(FIND _kestrix_months ${CMAKE_MATCH_2} month)
        if(month LESS 0)
            message(FATAL_ERROR "packaging/changelog: no month '${CMAKE_MATCH_2}' in: ${line}")
        endif()
        math(EXPR month "${month} + 1")
        string(LENGTH "${day}" length)
        if(length EQUAL 1)
            set(day 0${day})
        endif()
        if(month LESS 10)
            set(month 0${month})
        endif()
        list(APPEND _kestrix_dates ${year}-${month}-${day})
    endif()
endforeach()

list(LENGTH _kestrix_versions _kestrix_count)
list(LENGTH _kestrix_dates _kestrix_date_count)
if(_kestrix_count EQUAL 0 OR NOT _kestrix_count EQUAL _kestrix_date_count)
    message(FATAL_ERROR "packaging/changelog: ${_kestrix_count} entries but ${_kestrix_date_count} sign-off lines")
endif()
list(GET _kestrix_versions 0 _kestrix_newest)
if(NOT _kestrix_newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The project's version is ${PROJECT_VERSION}, but the newest entry of "
                        "packaging/changelog is ${_kestrix_newest}: add an entry for ${PROJECT_VERSION}.")
endif()
list(GET _kestrix_dates 0 KESTRIX_RELEASE_DATE)

set(KESTRIX_APPSTREAM_RELEASES "")
math(EXPR _kestrix_last "${_kestrix_count} - 1")
foreach(i RANGE ${_kestrix_last})
    list(GET _kestrix_versions ${i} version)
    list(GET _kestrix_dates ${i} date)
    if(i GREATER 0)
        string(APPEND KESTRIX_APPSTREAM_RELEASES "\n")
    endif()
    string(APPEND KESTRIX_APPSTREAM_RELEASES "    <release version=\"${version}\" date=\"${date}\"/>")
endforeach()
