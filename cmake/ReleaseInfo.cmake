# The release that this tree builds, as the package's changelog records it. The newest entry of
# packaging/changelog must carry the project's version, so that the package, its changelog, the
# AppStream release and every program's --version cannot drift apart; its date becomes
# DCF77_RELEASE_DATE (YYYY-MM-DD).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog dcf77_changelog_head LIMIT_COUNT 1)
if(NOT dcf77_changelog_head MATCHES "^dcf77 \\(([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: the first line is not a Debian changelog entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, the project "
                        "is ${PROJECT_VERSION}; add an entry for the new version")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog dcf77_changelog_trailer
     REGEX "^ -- " LIMIT_COUNT 1)
set(dcf77_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT dcf77_changelog_trailer MATCHES
   ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry's trailer has no RFC 5322 date")
endif()
set(dcf77_day ${CMAKE_MATCH_1})
set(dcf77_year ${CMAKE_MATCH_3})
list(FIND dcf77_months ${CMAKE_MATCH_2} dcf77_month)
if(dcf77_month LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month ${CMAKE_MATCH_2}")
endif()
math(EXPR dcf77_month "${dcf77_month} + 1")
if(dcf77_month LESS 10)
    set(dcf77_month 0${dcf77_month})
endif()
set(DCF77_RELEASE_DATE ${dcf77_year}-${dcf77_month}-${dcf77_day})
