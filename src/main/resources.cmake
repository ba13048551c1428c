# Windows only: the executable's resources (icons, version block, manifest) and the
# installer-type marker section. Included by src/CMakeLists.txt with zorvenda-restaurant defined.
if(NOT WIN32)
    return()
endif()

set(_rc "${CMAKE_CURRENT_SOURCE_DIR}/main/zorvenda-restaurant.rc")
# windres finds icon.ico and the manifest through these include folders.
set_source_files_properties("${_rc}" PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/icons;${CMAKE_CURRENT_SOURCE_DIR}/main"
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/icons/icon.ico;${CMAKE_CURRENT_SOURCE_DIR}/main/zorvenda-restaurant.manifest")
target_sources(zorvenda-restaurant PRIVATE "${_rc}" main/package_marker_win32.cc)
# Nothing refers to the marker; keep the linker from dropping it.
target_link_options(zorvenda-restaurant PRIVATE "-Wl,-u,zv_pkg_marker")
