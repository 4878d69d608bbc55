# Runs "zentrik perftsuite SUITE REPORT" and checks that every case of the
# suite file is reported OK and none FAILURE.
#   cmake -DENGINE=<zentrik> -DSUITE=<suite.txt> -DREPORT=<out.txt> -P check_perftsuite.cmake
execute_process(COMMAND ${ENGINE} perftsuite ${SUITE} ${REPORT}
                OUTPUT_VARIABLE output
                RESULT_VARIABLE result
                INPUT_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zentrik perftsuite failed (${result}):\n${output}")
endif()
file(STRINGS ${SUITE} cases REGEX ".")
list(LENGTH cases expected)
string(REGEX MATCHALL "Test Case [0-9]+: OK" passed "${output}")
list(LENGTH passed ok)
if(output MATCHES "FAILURE" OR NOT ok EQUAL expected)
  message(FATAL_ERROR "perftsuite ${SUITE}: ${ok} of ${expected} cases OK:\n${output}")
endif()
message(STATUS "perftsuite ${SUITE}: all ${ok} cases OK")
