# systemd-analyze verify on dcf77d@ttyUSB0.service, with ExecStart pointed at the built program
# (verify insists that it exists) and the manual page left unchecked (it is not installed here).
# systemd-analyze exits 0 on an unknown key or a bad value, so any word from it is a failure.
# -DUNIT=... -DPROGRAM=... -DWORK=... -DANALYZE=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${UNIT} text)
string(REPLACE "/usr/sbin/dcf77d" "${PROGRAM}" text "${text}")
file(WRITE ${WORK}/dcf77d@.service "${text}")
file(CREATE_LINK dcf77d@.service ${WORK}/dcf77d@ttyUSB0.service SYMBOLIC)
execute_process(COMMAND ${ANALYZE} verify --man=no ${WORK}/dcf77d@ttyUSB0.service
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "systemd-analyze verify (${result}):\n${out}${err}")
endif()
