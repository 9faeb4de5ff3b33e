# Makes the manual page of one program from its own --help (and the version its --version
# prints) with help2man, compressed as Debian wants it (gzip -9n). Run by the build:
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=<binary> -DNAME=<program name>
#         -DINCLUDE=<name>.h2m -DOUTPUT=<dir>/<name>.1 [-DEPOCH=<seconds>] -P ManPage.cmake
# and leaves <dir>/<name>.1.gz.
foreach(var HELP2MAN GZIP PROGRAM NAME INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: ${var} is not set")
  endif()
endforeach()

# Help and version need no display, also for the station.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{LC_ALL} C)
if(EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}") # the date in the page's footer
endif()

execute_process(COMMAND "${PROGRAM}" --version
  OUTPUT_VARIABLE version_text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --version failed (${result})")
endif()
# The version is the last word of the first line ("vantorel-cli (Vantorel Manager System) 1.0.0",
# "Vantorel Manager System 1.0.0").
string(REGEX MATCH "^[^\n]*" first_line "${version_text}")
string(REGEX MATCH "[^ ]+$" version "${first_line}")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --include=${INCLUDE}
          "--version-string=${NAME} ${version}"
          "--source=Vantorel Manager System ${version}"
          --output=${OUTPUT} "${PROGRAM}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (${result})")
endif()
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
