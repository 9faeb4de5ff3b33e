# The build number, the fourth part of the program's version: the number of commits in the
# git history of the source tree, 0 when it is unknown (a source tarball, no git, a shallow
# clone whose history is cut off). Computed at every configure, never cached.
#
# As a script: cmake -DSOURCE_DIR=<dir> -P VantorelBuildNumber.cmake prints the number.

function(vantorel_build_number source_dir out_var)
  set(count 0)
  find_program(VANTOREL_GIT git)
  if(VANTOREL_GIT)
    # Only the tree's own history counts: a tarball unpacked inside some other checkout
    # must not take that checkout's count.
    execute_process(COMMAND ${VANTOREL_GIT} rev-parse --show-toplevel --is-shallow-repository
                    WORKING_DIRECTORY ${source_dir}
                    RESULT_VARIABLE result OUTPUT_VARIABLE answer ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0)
      string(REPLACE "\n" ";" answer "${answer}")
      list(GET answer 0 top)
      list(GET answer 1 shallow)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" source)
      if(top STREQUAL source AND shallow STREQUAL "false")
        execute_process(COMMAND ${VANTOREL_GIT} rev-list --count HEAD
                        WORKING_DIRECTORY ${source_dir}
                        RESULT_VARIABLE result OUTPUT_VARIABLE commits ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(result EQUAL 0 AND commits MATCHES "^[0-9]+$")
          set(count ${commits})
        endif()
      endif()
    endif()
  endif()
  set(${out_var} ${count} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vantorel_build_number("${SOURCE_DIR}" number)
  message(NOTICE "${number}")
endif()
