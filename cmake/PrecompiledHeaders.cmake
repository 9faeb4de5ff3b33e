# Precompiled headers: most of a translation unit's compile time here is spent parsing the
# same Qt and GoogleTest headers again, so each library and the test programs share one
# precompiled set. VANTOREL_PCH=OFF builds without them (a check that every file includes
# what it uses).
option(VANTOREL_PCH "Use precompiled headers" ON)

set(VANTOREL_PCH_CORE
  <algorithm> <array> <atomic> <cstdint> <cstring> <functional> <memory> <mutex> <optional>
  <vector>
  <QByteArray> <QElapsedTimer> <QFile> <QList> <QObject> <QString> <QStringList>)
set(VANTOREL_PCH_WIDGETS
  <QApplication> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout> <QLabel> <QLineEdit>
  <QPushButton> <QTimer> <QVBoxLayout> <QWidget>)

# vantorel_use_pch(target CORE|WIDGETS|TEST|GUI_TEST): the target precompiles its set.
function(vantorel_use_pch target kind)
  if(NOT VANTOREL_PCH)
    return()
  endif()
  set(headers ${VANTOREL_PCH_CORE})
  if(kind STREQUAL "WIDGETS" OR kind STREQUAL "GUI_TEST")
    list(APPEND headers ${VANTOREL_PCH_WIDGETS})
  endif()
  if(kind STREQUAL "TEST" OR kind STREQUAL "GUI_TEST")
    list(APPEND headers <gtest/gtest.h> <QTemporaryDir> <QThread>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# vantorel_reuse_pch(target from): the target takes `from`'s precompiled set (the compiler
# falls back to the plain headers if the flags do not fit).
function(vantorel_reuse_pch target from)
  if(VANTOREL_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
