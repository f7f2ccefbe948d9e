# vantrel_add_qml_files([FILES a.qml ...] [SINGLETONS Theme.qml ...])
# Adds a subsystem's QML files, paths relative to the calling directory, to the one QML
# module of app (built in app/CMakeLists.txt once every subsystem is added). SINGLETONS are
# QML files registered as singletons; they need not be repeated under FILES.
function(vantrel_add_qml_files)
  cmake_parse_arguments(ARG "" "" "FILES;SINGLETONS" ${ARGN})
  foreach(file IN LISTS ARG_SINGLETONS)
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${file}" TARGET_DIRECTORY app PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  foreach(file IN LISTS ARG_FILES ARG_SINGLETONS)
    # The module is declared in app/, so it takes paths relative to that directory.
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/app" "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    set_property(GLOBAL APPEND PROPERTY VANTREL_QML_FILES "${relative}")
  endforeach()
endfunction()
