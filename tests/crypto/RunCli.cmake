# Runs PROGRAM with ARGS (a list), standard input from INPUT when given; checks the exit
# status (EXPECT_STATUS), standard output (EXPECT_OUT, a regular expression; when absent
# on failure it must be empty) and standard error (EXPECT_ERR, a substring).
if(DEFINED INPUT)
    execute_process(COMMAND ${PROGRAM} ${ARGS} INPUT_FILE ${INPUT}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
    execute_process(COMMAND ${PROGRAM} ${ARGS}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(NOT status EQUAL EXPECT_STATUS)
    message(FATAL_ERROR "status ${status}, expected ${EXPECT_STATUS}; stderr: ${err}")
endif()
if(DEFINED EXPECT_OUT)
    if(NOT out MATCHES "${EXPECT_OUT}")
        message(FATAL_ERROR "stdout \"${out}\" does not match \"${EXPECT_OUT}\"")
    endif()
elseif(NOT out STREQUAL "")
    message(FATAL_ERROR "stdout not empty: \"${out}\"")
endif()
if(DEFINED EXPECT_ERR)
    string(FIND "${err}" "${EXPECT_ERR}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "stderr \"${err}\" does not mention \"${EXPECT_ERR}\"")
    endif()
endif()
