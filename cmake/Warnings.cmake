# zv_strict(<target>): the project's warning set on one of our own targets.
function(zv_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(ZV_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
