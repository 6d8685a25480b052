# systemd-analyze verify on an instance of a unit (dcf77d@ttyUSB0.service, dcf77d-gpio@GPIO17...),
# with ExecStart pointed at the built program
# (verify insists that it exists) and the manual page left unchecked (it is not installed here).
# systemd-analyze exits 0 on an unknown key or a bad value, so any word from it is a failure.
# -DUNIT=... -DINSTANCE=... -DPROGRAM=... -DWORK=... -DANALYZE=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${UNIT} text)
string(REPLACE "/usr/sbin/dcf77d" "${PROGRAM}" text "${text}")
get_filename_component(name ${UNIT} NAME)
string(REPLACE "@." "@${INSTANCE}." instance ${name})
file(WRITE ${WORK}/${name} "${text}")
file(CREATE_LINK ${name} ${WORK}/${instance} SYMBOLIC)
execute_process(COMMAND ${ANALYZE} verify --man=no ${WORK}/${instance}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "systemd-analyze verify (${result}):\n${out}${err}")
endif()
