# The network built into the executable: nets/default.txt names one file of
# nets/ (the one place that chooses it), which becomes a byte array of a
# generated source, so that the native, Windows and WebAssembly builds all
# carry it without a file to find at run time. Its name is the default of
# the EvalFile option (ZENTRIK_BUILTIN_NETWORK).
function(zentrik_embed_network target root)
  set(list_file ${root}/nets/default.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} name LIMIT_COUNT 1)
  string(STRIP "${name}" name)
  set(network ${root}/nets/${name})
  if(NOT name OR NOT EXISTS ${network})
    message(FATAL_ERROR "nets/default.txt names no file of nets/: '${name}'")
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_network.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${network} -DOUTPUT=${output}
            -P ${root}/cmake/embed_network.cmake
    DEPENDS ${network} ${root}/cmake/embed_network.cmake
    COMMENT "Building in the network ${name}")
  target_sources(${target} PRIVATE ${output})
  target_compile_definitions(${target} PUBLIC ZENTRIK_BUILTIN_NETWORK="${name}")
endfunction()
