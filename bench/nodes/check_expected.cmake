# Runs "zentrik bench" and compares its node count with the committed one.
#   cmake -DENGINE=<zentrik> -DEXPECTED=<bench/expected_nodes.txt> [-DMODE=nnue] -P check_expected.cmake
# A deliberate change of the search updates bench/expected_nodes.txt in the
# same commit; MODE nnue runs "zentrik bench nnue" (the built-in network),
# whose count bench/expected_nodes_nnue.txt keeps and a new network changes.
execute_process(COMMAND ${ENGINE} bench ${MODE}
                OUTPUT_VARIABLE output
                RESULT_VARIABLE result
                INPUT_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zentrik bench failed (${result}):\n${output}")
endif()
file(READ ${EXPECTED} expected)
string(STRIP "${expected}" expected)
string(REGEX MATCH "([0-9]+) nodes [0-9]+ nps\n?$" last "${output}")
if(NOT last)
  message(FATAL_ERROR "no '<N> nodes <M> nps' last line in:\n${output}")
endif()
set(nodes ${CMAKE_MATCH_1})
if(NOT nodes STREQUAL expected)
  message(FATAL_ERROR "bench ${MODE}: ${nodes} nodes, expected ${expected} (${EXPECTED})")
endif()
message(STATUS "bench: ${nodes} nodes, as expected")
