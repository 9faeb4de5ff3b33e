# Fails when a file under SCAN_DIR includes a Qt widget or GUI header, in any spelling:
# <QWidget>, <QtWidgets/QWidget>, <QtWidgets>, "QtGui/QColor", <qpixmap.h>, <qt6/QtGui/QIcon>...
# The core links Qt Core and Network only; a widget include that happens to compile (the
# module-qualified spellings do) would still tie it to the GUI.
#
#   cmake -DSCAN_DIR=<dir> [-DQT_HEADER_ROOT=<dir holding QtCore/, QtGui/...>] -P check_core_includes.cmake
#
# Every offending line is printed as "file:line: ..."; the script then fails.
cmake_minimum_required(VERSION 3.22)

if(NOT SCAN_DIR OR NOT IS_DIRECTORY "${SCAN_DIR}")
  message(FATAL_ERROR "check_core_includes: SCAN_DIR \"${SCAN_DIR}\" is not a directory")
endif()

# Modules whose headers the core must not see (lower case, compared case-insensitively).
set(forbidden_modules qtwidgets qtgui qtopengl qtopenglwidgets qtprintsupport qtsvg qtsvgwidgets)

# Bare header names (<QWidget>, <qpixmap.h>): every header of those modules that Qt installs,
# less any name that Qt Core or Qt Network also has, plus a few well-known ones in case the
# GUI headers are not installed here.
set(forbidden_names
  QAction QApplication QBrush QColor QCursor QDialog QFont QFontMetrics QGuiApplication QIcon
  QImage QKeyEvent QLabel QLineEdit QMainWindow QMessageBox QMouseEvent QPainter QPalette QPen
  QPixmap QPushButton QScreen QStandardItemModel QTreeWidget QValidator QWidget QWindow
  qapplication.h qcolor.h qfont.h qguiapplication.h qicon.h qimage.h qpainter.h qpixmap.h
  qwidget.h)
if(QT_HEADER_ROOT AND IS_DIRECTORY "${QT_HEADER_ROOT}")
  set(allowed_names)
  foreach(module QtCore QtNetwork)
    file(GLOB names LIST_DIRECTORIES false RELATIVE "${QT_HEADER_ROOT}/${module}" "${QT_HEADER_ROOT}/${module}/*")
    list(APPEND allowed_names ${names})
  endforeach()
  foreach(module QtWidgets QtGui QtOpenGL QtOpenGLWidgets QtPrintSupport QtSvg QtSvgWidgets)
    file(GLOB names LIST_DIRECTORIES false RELATIVE "${QT_HEADER_ROOT}/${module}" "${QT_HEADER_ROOT}/${module}/*")
    list(APPEND forbidden_names ${names})
  endforeach()
  list(REMOVE_DUPLICATES forbidden_names)
  if(allowed_names)
    list(REMOVE_ITEM forbidden_names ${allowed_names})
  endif()
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false
  "${SCAN_DIR}/*.h" "${SCAN_DIR}/*.hh" "${SCAN_DIR}/*.hpp" "${SCAN_DIR}/*.hxx"
  "${SCAN_DIR}/*.c" "${SCAN_DIR}/*.cc" "${SCAN_DIR}/*.cpp" "${SCAN_DIR}/*.cxx"
  "${SCAN_DIR}/*.inl" "${SCAN_DIR}/*.ipp" "${SCAN_DIR}/*.tpp")
list(SORT files)

set(failures 0)
foreach(file IN LISTS files)
  file(READ "${file}" text)
  # CMake lists split on ';' and keep '[...]' and '\;' together: neutralise those characters
  # so that one list element is exactly one source line and line numbers stay right.
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*(include_next|include|import)[ \t]*[<\"]([^>\"]*)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    string(STRIP "${header}" header)
    set(bad FALSE)
    string(TOLOWER "${header}" lower)
    string(REPLACE "/" ";" parts "${lower}")
    foreach(part IN LISTS parts)
      if(part IN_LIST forbidden_modules)
        set(bad TRUE)
      endif()
    endforeach()
    if(NOT header MATCHES "/" AND header IN_LIST forbidden_names)
      set(bad TRUE)
    endif()
    if(bad)
      message(NOTICE "${file}:${number}: error: the core includes the widget/GUI header "
                     "\"${header}\" (src/core links Qt Core and Network only)")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} widget/GUI include(s) under ${SCAN_DIR}; see the lines above")
endif()
