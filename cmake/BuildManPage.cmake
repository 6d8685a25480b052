# cmake -DSCDOC=... -DGZIP=... -DSOURCE=x.1.scd -DPAGE=x.1.gz -DRELEASE_DATE=YYYY-MM-DD -P ...
# The page carries the release date rather than the day it was built, so that the same release
# always gives the same bytes.
execute_process(COMMAND date -u -d ${RELEASE_DATE} +%s
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(REGEX REPLACE "\\.gz$" "" roff ${PAGE})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${roff} RESULT_VARIABLE failed)
if(failed)
    file(REMOVE ${roff})
    message(FATAL_ERROR "scdoc could not read ${SOURCE}")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${roff} OUTPUT_FILE ${PAGE} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${roff})
