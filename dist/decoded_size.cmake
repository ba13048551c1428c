# Writes a C++ source holding the size of one file before compression. Run with cmake -P:
#   -DINPUT=<file> -DOUTPUT=<file.cc> -DSYMBOL=<c identifier>
file(SIZE "${INPUT}" size)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
"extern \"C\" const std::size_t ${SYMBOL} = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
