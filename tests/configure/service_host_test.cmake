# SERVICE_HOST at configure time: capitals become lower case in the cache and for the rest of
# the configure step (the engines report host names in lower case), and a value that is no
# host name stops configure with an error naming the setting.
# Run with -DZV_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P service_host_test.cmake
set(_fixture "${CMAKE_CURRENT_LIST_DIR}/service_host")
file(REMOVE_RECURSE "${WORK_DIR}")
set(_failures 0)

function(fail text)
    message(SEND_ERROR "${text}")
    math(EXPR _n "${_failures} + 1")
    set(_failures ${_n} PARENT_SCOPE)
endfunction()

# Configures case folder `name` with the given -D arguments; sets _rc, _err, _cached, _seen.
macro(configure_case name)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${_fixture}" -B "${WORK_DIR}/${name}" -G "${GENERATOR}"
                "-DZV_SOURCE_DIR=${ZV_SOURCE_DIR}" ${ARGN}
        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    set(_cached "")
    set(_seen "")
    if(EXISTS "${WORK_DIR}/${name}/CMakeCache.txt")
        load_cache("${WORK_DIR}/${name}" READ_WITH_PREFIX _c_ SERVICE_HOST)
        set(_cached "${_c_SERVICE_HOST}")
    endif()
    if(EXISTS "${WORK_DIR}/${name}/seen.txt")
        file(READ "${WORK_DIR}/${name}/seen.txt" _seen)
    endif()
endmacro()

macro(expect_host name expected)
    configure_case(${name} ${ARGN})
    if(NOT _rc EQUAL 0)
        fail("${name}: configure failed:\n${_err}")
    elseif(NOT _cached STREQUAL "${expected}" OR NOT _seen STREQUAL "${expected}")
        fail("${name}: expected \"${expected}\", cache holds \"${_cached}\", configure saw \"${_seen}\"")
    else()
        message(STATUS "ok ${name}: ${expected}")
    endif()
endmacro()

macro(expect_refused name value)
    configure_case(${name} "-DSERVICE_HOST=${value}")
    string(FIND "${_err}" "SERVICE_HOST=\"${value}\" is not a valid DNS host name" _at)
    if(_rc EQUAL 0 OR _at LESS 0 OR NOT _seen STREQUAL "")
        fail("${name}: expected configure to stop naming SERVICE_HOST; exit ${_rc}:\n${_err}")
    else()
        message(STATUS "ok ${name}: refused")
    endif()
endmacro()

expect_host(default app.zorvenda.com)
expect_host(lower pos.example.test -DSERVICE_HOST=pos.example.test)
expect_host(capitals app.example.test -DSERVICE_HOST=App.Example.test)
expect_host(all_capitals pos-1.example.test -DSERVICE_HOST=POS-1.EXAMPLE.TEST)
# Configuring the same folder again, with no value or with capitals again, keeps lower case.
expect_host(capitals app.example.test)
expect_host(lower pos.example.test -DSERVICE_HOST=POS.Example.Test)

expect_refused(with_path "App.Example.test/x")
expect_refused(with_space "App Example.test")
expect_refused(with_scheme "https://App.Example.test")
expect_refused(trailing_dot "app.example.test.")

if(_failures GREATER 0)
    message(FATAL_ERROR "${_failures} SERVICE_HOST case(s) failed")
endif()
