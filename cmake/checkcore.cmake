# Fails when a core source (platform, link, params, cli) includes a Qt Gui, Qt
# Widgets or Qt Charts header. The compiler cannot stop it: Qt's include root is on the
# path of every Qt target, so <QtWidgets/QWidget> resolves anyway.
#   cmake -DROOT=<source dir> -P checkcore.cmake
file(GLOB_RECURSE sources ${ROOT}/src/platform/* ${ROOT}/src/link/* ${ROOT}/src/params/* ${ROOT}/src/cli/*)
set(offenders "")
foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(h|cpp)$")
        continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui|QtWidgets|QtOpenGL|QtCharts|ui_)")
    foreach(line IN LISTS includes)
        list(APPEND offenders "${source}: ${line}")
    endforeach()
endforeach()
if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "The core must not need a display, but includes:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} core files include no Gui or Widgets header")
