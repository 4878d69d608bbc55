# cmake -DINPUT=<network file> -DOUTPUT=<source> -P embed_network.cmake:
# writes the file's bytes as the array the engine reads its built-in network
# from (src/eval/nnue.cpp).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT} by cmake/embed_network.cmake.\n"
  "#include <cstddef>\n"
  "extern const unsigned char zentrik_builtin_network[];\n"
  "extern const size_t zentrik_builtin_network_size;\n"
  "alignas(64) const unsigned char zentrik_builtin_network[] = {\n${bytes}\n};\n"
  "const size_t zentrik_builtin_network_size = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
