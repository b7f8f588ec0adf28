# Writes one GLSL text as a C++ definition, framed the way the renderer stores every program text.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -P EmbedShader.cmake
file(READ "${INPUT}" source)
string(REGEX REPLACE "\n$" "" source "${source}")
set(delimiter "orvane_glsl")
string(FIND "${source}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "#include \"Shaders/EmbeddedShaders.h\"\n\n"
  "extern const char ${SYMBOL}[] = R\"${delimiter}(\n// begin shader\n#version 330\n"
  "${source}\n// end shader\n)${delimiter}\";\n")
