# Lets capture_tests start the dcf77-replay binary itself, for the few checks that need a process.
if(TARGET dcf77-replay)
    add_dependencies(capture_tests dcf77-replay)
    target_compile_definitions(capture_tests
        PRIVATE DCF77_REPLAY_PATH="$<TARGET_FILE:dcf77-replay>")
endif()
