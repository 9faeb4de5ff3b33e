# Runs the core include check on a sample tree: each offending spelling sits in its own file
# on line 4, after lines with the characters that CMake lists treat specially; look-alikes
# that are fine sit in files of their own. The check must fail, name every offending file
# with its line, and name no other file; on the fine files alone it must pass.
cmake_minimum_required(VERSION 3.22)

set(bad_includes
  "#include <QWidget>"
  "#include <QtWidgets/QWidget>"
  "#include <QtWidgets>"
  "#include <QtGui/QColor>"
  "#include \"QWidget\""
  "#include <QPixmap>"
  "#  include   <qwidget.h>"
  "#include<QtGui>"
  "\t#include <QGuiApplication>"
  "#include \"QtGui/QImage\""
  "#include <QtWidgets/qpushbutton.h>"
  "#include <qt6/QtWidgets/QWidget>"
  "#include_next <QFont>"
  "#include <QtOpenGLWidgets/QOpenGLWidget>"
  "#include <QtGui/private/qguiapplication_p.h>"
)
set(fine_includes
  "#include <QString>"
  "#include <QtCore/QString>"
  "#include <QtNetwork/QUdpSocket>"
  "#include \"core/gui_helpers.h\""
  "#include <QGuiThing_not_qt.h>"
  "// #include <QWidget>"
  "#define X \"#include <QWidget>\""
)

file(REMOVE_RECURSE "${WORK_DIR}")
set(fine_dir "${WORK_DIR}/fine")
set(head "// a[0] = b\\; c[\n\nint d[2] = {1, 2};\n")
set(index 0)
foreach(include IN LISTS bad_includes)
  math(EXPR index "${index} + 1")
  set(name "${WORK_DIR}/all/sub/bad_${index}.h")
  file(WRITE "${name}" "${head}${include}\nint e;\n")
endforeach()
set(bad_count ${index})
set(index 0)
foreach(include IN LISTS fine_includes)
  math(EXPR index "${index} + 1")
  file(WRITE "${WORK_DIR}/all/fine_${index}.cpp" "${head}${include}\n")
  file(WRITE "${fine_dir}/fine_${index}.cpp" "${head}${include}\n")
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSCAN_DIR=${WORK_DIR}/all -DQT_HEADER_ROOT=${QT_HEADER_ROOT} -P ${CHECKER}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with widget includes:\n${report}")
endif()
foreach(index RANGE 1 ${bad_count})
  math(EXPR position "${index} - 1")
  list(GET bad_includes ${position} include)
  if(NOT report MATCHES "sub/bad_${index}\\.h:4: ")
    message(FATAL_ERROR "not caught: ${include}\n${report}")
  endif()
endforeach()
if(report MATCHES "fine_")
  message(FATAL_ERROR "a fine include was reported:\n${report}")
endif()
string(REGEX MATCHALL "bad_[0-9]+\\.h:[0-9]+: " reported "${report}")
list(LENGTH reported reported_count)
if(NOT reported_count EQUAL bad_count)
  message(FATAL_ERROR "${reported_count} lines reported for ${bad_count} offending files:\n${report}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSCAN_DIR=${fine_dir} -DQT_HEADER_ROOT=${QT_HEADER_ROOT} -P ${CHECKER}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused a tree without widget includes:\n${out}${err}")
endif()
message(STATUS "${bad_count} spellings caught with file and line; ${index} look-alikes passed")
