# The Debian package for Linux terminals: CPack's DEB generator over the same install rules
# `cmake --install` runs, so the package holds exactly what the install lays out, under /usr.
# dpkg-shlibdeps computes the dependencies from the executable, so GTK, WebKitGTK and the
# rest come from Debian. Built by `scripts/package linux` (or the `package` target).
set(ZV_DEB_NAME zorvenda-restaurant)
set(ZV_DEB_MAINTAINER "Zorvenda <packages@zorvenda.com>" CACHE STRING
    "Maintainer field of the Debian package")
set(_doc "share/doc/${ZV_DEB_NAME}")

# Debian's changelog: its top entry must be this version, so a release cannot ship a package
# that claims an older one.
set(_changelog "${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog")
file(STRINGS "${_changelog}" _top LIMIT_COUNT 1)
if(NOT _top MATCHES "^${ZV_DEB_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${_changelog}: the top entry is '${_top}', but the project is version "
                        "${PROJECT_VERSION}; add an entry for it")
endif()
find_program(ZV_GZIP gzip REQUIRED)
set(_changelog_gz "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command(
    OUTPUT "${_changelog_gz}"
    COMMAND "${ZV_GZIP}" -9nc "${_changelog}" > "${_changelog_gz}"
    DEPENDS "${_changelog}"
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(deb_changelog ALL DEPENDS "${_changelog_gz}")
install(FILES "${_changelog_gz}" DESTINATION "${_doc}")

# The manual page, compressed the way Debian installs them.
configure_file(zorvenda-restaurant.1.in "${CMAKE_CURRENT_BINARY_DIR}/zorvenda-restaurant.1" @ONLY)
set(_man_gz "${CMAKE_CURRENT_BINARY_DIR}/zorvenda-restaurant.1.gz")
add_custom_command(
    OUTPUT "${_man_gz}"
    COMMAND "${ZV_GZIP}" -9nc "${CMAKE_CURRENT_BINARY_DIR}/zorvenda-restaurant.1" > "${_man_gz}"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/zorvenda-restaurant.1"
    COMMENT "Compressing the manual page"
    VERBATIM)
add_custom_target(deb_manual ALL DEPENDS "${_man_gz}")
install(FILES "${_man_gz}" DESTINATION share/man/man1)

# The copyright file carries the licence text as it is in the tree.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _license)
string(STRIP "${_license}" _license)
string(REGEX REPLACE "\n" "\n " _license "${_license}")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/copyright" @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${ZV_DEB_NAME}

Files: *
Copyright: Zorvenda
License: proprietary
 @_license@
")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" DESTINATION "${_doc}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${ZV_DEB_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ZV_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Restaurant point-of-sale terminal")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Opens one maximized window on the hosted Zorvenda Restaurant
point-of-sale application, keeps the operator inside it and offers a hidden
quick menu (Alt key). One instance runs per login session.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZV_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_OUTPUT_FILE_PREFIX "")
include(CPack)
