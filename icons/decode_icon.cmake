# Decodes a PNG to raw 8-bit RGBA with ImageMagick and checks the result has width*height*4
# bytes, so a bad decode stops the build instead of shipping a broken icon. Run with cmake -P:
#   -DCONVERT=<convert> -DINPUT=<png> -DOUTPUT=<rgba> -DSIDE=<pixels>
execute_process(
    COMMAND "${CONVERT}" "${INPUT}" -depth 8 "RGBA:${OUTPUT}.tmp"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "convert failed on ${INPUT}: ${status}")
endif()
file(SIZE "${OUTPUT}.tmp" size)
math(EXPR expected "${SIDE} * ${SIDE} * 4")
if(NOT size EQUAL expected)
    message(FATAL_ERROR "${INPUT} decoded to ${size} bytes, expected ${expected}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
