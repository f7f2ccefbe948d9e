# The installed product, laid out as it ships: corlix with data/app.so beside it (the app's
# QML is compiled into app.so), VantrelService with tools/vantrel_vpn_task.*, vantrelctl with its
# bash completion (share/bash-completion/completions), and on Linux the stand-ins for the Windows tools (vantrel-wintools, vantrel-wintools-lite and
# wintools/<tool> links). Everything an ordinary user runs comes from such a copy, since the build tree may
# sit where that user cannot go:  cmake --install build --prefix <dir>
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/opt/vantrel" CACHE PATH "Install directory" FORCE)
endif()
# Readable by every user whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

get_property(wintools_programs GLOBAL PROPERTY VANTREL_WINTOOLS_PROGRAMS)
install(TARGETS corlix vantrelctl VantrelService ${wintools_programs} RUNTIME DESTINATION .)
install(TARGETS app LIBRARY DESTINATION data)
set_target_properties(vantrelctl PROPERTIES INSTALL_RPATH "$ORIGIN/data")
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/vantrel_vpn_task.sh" DESTINATION tools)
install(FILES "${PROJECT_SOURCE_DIR}/tools/vantrel_vpn_task.ps1" DESTINATION tools)
# Where bash-completion looks under a prefix (XDG_DATA_DIRS); a system package puts the same
# file under /usr/share.
install(FILES "${PROJECT_SOURCE_DIR}/runner/ctl/vantrelctl.bash" DESTINATION share/bash-completion/completions RENAME vantrelctl)

foreach(program IN LISTS wintools_programs)
  get_property(wintools_names GLOBAL PROPERTY VANTREL_WINTOOLS_NAMES_${program})
  install(CODE "
    set(DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/wintools\")
    set(PROGRAM ${program})
    set(NAMES \"${wintools_names}\")
    file(MAKE_DIRECTORY \"\${DIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/LinkWintools.cmake\")
  ")
endforeach()
