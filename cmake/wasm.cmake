# The WebAssembly engine (Emscripten): zentrik.js, zentrik.wasm and
# zentrik.worker.js (the script of each thread's worker), run by Node as
# "node zentrik.js ..." and loaded by the page's Web Worker. Its standard
# input comes from the shared ring of src/platform/input_ring.js.
#
# Threads are Emscripten's (a Web Worker each, sharing the module's memory;
# the page must be cross-origin isolated). The whole program runs on threads
# of its own, the input thread among them; the module's main thread stays
# free to serve their output, their file access and their thread starts.
target_compile_options(zentrik_engine PUBLIC -pthread)
# The network's inference on 128-bit vectors (src/eval/nnue.cpp): every
# browser and Node that runs the threads runs SIMD128 as well.
target_compile_options(zentrik_engine PUBLIC -msimd128)
target_link_options(zentrik PRIVATE
  -pthread
  -sPROXY_TO_PTHREAD=1
  # Workers made ready before main starts: the input thread's and the search
  # thread's. A helper's worker is made when Threads asks for it.
  -sPTHREAD_POOL_SIZE=2
  # As a Linux thread's; the search needs far less.
  -sDEFAULT_PTHREAD_STACK_SIZE=8MB
  # Growing the shared memory is what the tables need; the glue's slower
  # access to a memory that may grow costs the engine nothing.
  -Wno-pthreads-mem-growth)
set(zentrik_wasm_js
    ${CMAKE_SOURCE_DIR}/src/platform/input_ring.js
    ${CMAKE_SOURCE_DIR}/src/platform/platform_wasm_pre.js)
target_link_options(zentrik PRIVATE
  # A Web Worker in the page, or Node on the command line.
  -sENVIRONMENT=worker,node
  # The tables are allocated at run time (256 MB at start, then Hash).
  -sINITIAL_MEMORY=32MB
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB
  # The search recurses as deep as natively; 8 MB as a Linux main thread.
  -sTOTAL_STACK=8MB
  # "quit" and the end of main end the Node process, and tell the page.
  -sEXIT_RUNTIME=1
  # Node's file system under the host's own paths, for the test modes.
  -sFORCE_FILESYSTEM=1
  -lnodefs.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/input_ring.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/platform_wasm_pre.js")
set_property(TARGET zentrik APPEND PROPERTY LINK_DEPENDS ${zentrik_wasm_js})
# Link-time optimisation, as natively (CMake's own check does not know
# Emscripten): some 5-10% more nodes a second under Node.
target_compile_options(zentrik_engine PRIVATE -flto)
target_compile_options(zentrik PRIVATE -flto)
target_link_options(zentrik PRIVATE -flto)

# "zentrik-node ARGS" runs the engine like the native executable, for the
# tests and for GUIs that start a program.
find_program(ZENTRIK_NODE NAMES node nodejs REQUIRED)
set(zentrik_node_launcher ${CMAKE_BINARY_DIR}/zentrik-node)
file(GENERATE OUTPUT ${zentrik_node_launcher}
     CONTENT "#!/bin/sh\nexec \"${ZENTRIK_NODE}\" \"$<TARGET_FILE_DIR:zentrik>/zentrik.js\" \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)

enable_testing()
add_test(NAME Wasm.NodeBenchMatchesTheExpectedCount
         COMMAND ${CMAKE_COMMAND} -DENGINE=${zentrik_node_launcher}
                 -DEXPECTED=${CMAKE_SOURCE_DIR}/bench/expected_nodes.txt
                 -P ${CMAKE_SOURCE_DIR}/bench/nodes/check_expected.cmake)
add_test(NAME Wasm.NodeBenchWithTheNetworkMatchesTheExpectedCount
         COMMAND ${CMAKE_COMMAND} -DENGINE=${zentrik_node_launcher} -DMODE=nnue
                 -DEXPECTED=${CMAKE_SOURCE_DIR}/bench/expected_nodes_nnue.txt
                 -P ${CMAKE_SOURCE_DIR}/bench/nodes/check_expected.cmake)
foreach(suite standard chess960)
  add_test(NAME Wasm.PerftSuite.${suite}
           COMMAND ${CMAKE_COMMAND} -DENGINE=${zentrik_node_launcher}
                   -DSUITE=${CMAKE_SOURCE_DIR}/tests/data/${suite}.txt
                   -DREPORT=${CMAKE_BINARY_DIR}/perftsuite-${suite}.out.txt
                   -P ${CMAKE_SOURCE_DIR}/tests/platform/check_perftsuite.cmake)
endforeach()
set_tests_properties(Wasm.NodeBenchMatchesTheExpectedCount
                     Wasm.NodeBenchWithTheNetworkMatchesTheExpectedCount Wasm.PerftSuite.standard
                     Wasm.PerftSuite.chess960 PROPERTIES TIMEOUT 600)

# python-chess drives the Node engine as it drives the native one.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(zentrik_wasm_shared_arg)
  if(ZENTRIK_SHARED_DIR)
    set(zentrik_wasm_shared_arg --shared ${ZENTRIK_SHARED_DIR})
  endif()
  add_test(NAME Wasm.python_chess_client
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/clients/python_chess_test.py
      --engine ${zentrik_node_launcher} ${zentrik_wasm_shared_arg} --slow 2)
  set_tests_properties(Wasm.python_chess_client PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  # The network's score on SIMD128 against the format's reference.
  add_test(NAME Wasm.NnueReference
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/eval/nnue_reference_test.py
      --engine ${zentrik_node_launcher} --vector-only --positions 40
      --work ${CMAKE_BINARY_DIR}/nnue-reference)
  set_tests_properties(Wasm.NnueReference PROPERTIES TIMEOUT 600)
endif()

# For measurements only (scripts/web_speed.sh): links the engine with
# Emscripten's Asyncify instrumenting every function that can reach the
# blocking input read, as an input through Asyncify would need. The input
# itself stays the shared ring.
option(ZENTRIK_WASM_ASYNCIFY "Link with Asyncify instrumentation (to measure its cost)" OFF)
if(ZENTRIK_WASM_ASYNCIFY)
  target_link_options(zentrik PRIVATE -sASYNCIFY "-sASYNCIFY_IMPORTS=[\"wasm_input_read\"]")
endif()
