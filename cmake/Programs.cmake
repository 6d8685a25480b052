# How the programs and their manual pages are installed: one call per program (or per page of a
# program installed by a rule of its own), so that a new program is one line where it is built.
include(GNUInstallDirs)

find_program(SCDOC_EXECUTABLE scdoc)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
if(NOT SCDOC_EXECUTABLE)
    message(WARNING "scdoc not found: the manual pages are not built (tools/setup run installs it)")
endif()

# dcf77_add_man_page(NAME SECTION): builds docs/man/NAME.SECTION.scd into a compressed manual
# page dated with the release and installs it under share/man/manSECTION.
function(dcf77_add_man_page name section)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.scd)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${name}(${section}) has no manual page: write "
                            "docs/man/${name}.${section}.scd")
    endif()
    if(NOT SCDOC_EXECUTABLE)
        return()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${name}.${section}.gz)
    set(script ${PROJECT_SOURCE_DIR}/cmake/BuildManPage.cmake)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
                -DSOURCE=${source} -DPAGE=${page} -DRELEASE_DATE=${DCF77_RELEASE_DATE} -P ${script}
        DEPENDS ${source} ${script} ${PROJECT_SOURCE_DIR}/packaging/changelog
        COMMENT "Manual page ${name}(${section})"
        VERBATIM)
    add_custom_target(man-${name}.${section} ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# dcf77_install_program(TARGET SECTION [DESTINATION DIR]): installs the program to DIR (default
# bin) with its manual page docs/man/TARGET.SECTION.scd. The package test runs every program
# recorded here (in DCF77_INSTALLED_PROGRAMS, as DIR/TARGET) from the unpacked package.
function(dcf77_install_program target section)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "DESTINATION" "")
    if(NOT arg_DESTINATION)
        set(arg_DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${arg_DESTINATION})
    dcf77_add_man_page(${target} ${section})
    set_property(GLOBAL APPEND PROPERTY DCF77_INSTALLED_PROGRAMS ${arg_DESTINATION}/${target})
endfunction()
