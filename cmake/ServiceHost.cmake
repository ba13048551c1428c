# The host name of the hosted service. Everything that contains it (home URL, blocked URL, the
# page script's prefix list) is generated from this one value at build time.
set(_host_doc "Host name of the hosted service (no scheme, port or path)")
set(SERVICE_HOST "app.zorvenda.com" CACHE STRING "${_host_doc}")

set(_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
string(LENGTH "${SERVICE_HOST}" _host_length)
set(_host_ok FALSE)
if(SERVICE_HOST MATCHES "^${_label}(\\.${_label})*$" AND _host_length LESS_EQUAL 253)
    set(_host_ok TRUE)
    string(REPLACE "." ";" _labels "${SERVICE_HOST}")
    foreach(_l IN LISTS _labels)
        string(LENGTH "${_l}" _n)
        if(_n GREATER 63)
            set(_host_ok FALSE)
        endif()
    endforeach()
endif()
if(NOT _host_ok)
    message(FATAL_ERROR
        "SERVICE_HOST=\"${SERVICE_HOST}\" is not a valid DNS host name. Use dot-separated labels "
        "of letters, digits and hyphens (no scheme, port, path, quote, backslash or line break), "
        "for example -DSERVICE_HOST=app.zorvenda.com")
endif()

# Host names are case-insensitive, but the engines report them in lower case and the page script
# compares addresses as text: App.Example.test would never match. The cache keeps the lower-case
# spelling, so everything that reads it (test runners, scripts) sees the one the engine reports.
string(TOLOWER "${SERVICE_HOST}" _host_lower)
if(NOT _host_lower STREQUAL SERVICE_HOST)
    message(STATUS "SERVICE_HOST: \"${SERVICE_HOST}\" is used as \"${_host_lower}\"")
    set(SERVICE_HOST "${_host_lower}" CACHE STRING "${_host_doc}" FORCE)
endif()
