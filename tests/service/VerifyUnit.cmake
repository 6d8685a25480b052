# systemd-analyze verify on an instance of a unit (dcf77d@ttyUSB0.service, dcf77d-gpio@GPIO17...),
# with ExecStart pointed at the built program (verify insists that it exists) and the manual page
# left unchecked (it is not installed here); then the same with each drop-in that dcf77d(8) gives
# (metrics, --set-clock, another station for one instance), as an administrator pastes it.
# systemd-analyze exits 0 on an unknown key or a bad value, so any word from it is a failure.
# And what the unit may do: systemd-analyze security --offline scores its exposure at most 2.0
# (of 10), and a bad setting (exit status 2 or 3) is never restarted.
# -DUNIT=... -DINSTANCE=... -DPROGRAM=... -DWORK=... -DANALYZE=... [-DDROPINS=a.conf;b.conf
# -DDOCS=the page that shows the drop-ins]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${UNIT} text)
string(REPLACE "/usr/sbin/dcf77d" "${PROGRAM}" text "${text}")
get_filename_component(name ${UNIT} NAME)
string(REPLACE "@." "@${INSTANCE}." instance ${name})
file(WRITE ${WORK}/${name} "${text}")
file(CREATE_LINK ${name} ${WORK}/${instance} SYMBOLIC)

function(verify what)
    execute_process(COMMAND ${ANALYZE} verify --man=no ${WORK}/${instance}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
        message(FATAL_ERROR "systemd-analyze verify ${what} (${result}):\n${out}${err}")
    endif()
endfunction()

verify("of the unit")
execute_process(COMMAND ${ANALYZE} security --offline=true --threshold=20 ${WORK}/${instance}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the unit's exposure is above 2.0 (${result}):\n${out}${err}")
endif()
if(NOT text MATCHES "\nRestartPreventExitStatus=2 3\n")
    message(FATAL_ERROR "a bad setting (exit status 2 or 3) must not be restarted every 10 s: "
                        "RestartPreventExitStatus=2 3")
endif()

if(DROPINS)
    file(READ ${DOCS} docs)
endif()
foreach(dropin IN LISTS DROPINS)
    get_filename_component(dropinName ${dropin} NAME)
    file(REMOVE_RECURSE ${WORK}/${instance}.d)
    file(READ ${dropin} dropinText)
    # As the page shows it, indented as a block.
    string(REGEX REPLACE "([^\n]+)" "    \\1" shown "${dropinText}")
    string(FIND "${docs}" "${shown}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${DOCS} does not show ${dropinName} as it is:\n${shown}")
    endif()
    string(REPLACE "/usr/sbin/dcf77d" "${PROGRAM}" dropinText "${dropinText}")
    file(WRITE ${WORK}/${instance}.d/${dropinName} "${dropinText}")
    verify("with the drop-in ${dropinName}")
endforeach()
