# zv_embed_file(<out-var> <input> <symbol>): adds a generated source holding the bytes of
# <input> as `extern "C" const unsigned char <symbol>[]` and `<symbol>_size`. A zero byte
# follows the data (not counted) so text can be read as a C string.
function(zv_embed_file out_var input symbol)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cc")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
                -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
        DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
        COMMENT "Embedding ${input}"
        VERBATIM)
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
