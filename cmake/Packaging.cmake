# Installing and packaging: the programs, the desktop entry, icon and AppStream metainfo, the
# manual pages (made from the programs' --help at build time), the station's manual (made
# from the README at build time), the bash completion of
# vantorel-cli, and the Debian package built from all of it by CPack:
#   cmake --install build          # into CMAKE_INSTALL_PREFIX
#   cd build && cpack -G DEB       # vantorel-manager_<version>_<arch>.deb
# (scripts/package.sh does the whole build and package in one go).

include(GNUInstallDirs)

set(VANTOREL_PACKAGE_NAME vantorel-manager)
# The package version, the one place it is derived: the project's version (project() in the
# top CMakeLists.txt). A build number, when one is added, is appended here.
set(VANTOREL_PACKAGE_VERSION "${PROJECT_VERSION}")
set(VANTOREL_PACKAGE_MAINTAINER
    "Vantorel Manager System developers <maintainers@vantorel.example>"
    CACHE STRING "Maintainer of the Debian package (Name <address>)")
# The desktop entry's and the metainfo's id.
set(VANTOREL_APP_ID com.vantorel.manager)

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_generated})

# The release date: the date of the last commit (so that rebuilding a commit gives the same
# files), else today.
execute_process(COMMAND git log -1 --format=%ct
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE VANTOREL_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _git_result ERROR_QUIET)
if(NOT _git_result EQUAL 0 OR NOT VANTOREL_RELEASE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP VANTOREL_RELEASE_EPOCH "%s" UTC)
endif()
# string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH gives.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${VANTOREL_RELEASE_EPOCH})
string(TIMESTAMP VANTOREL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VANTOREL_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP VANTOREL_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED _saved_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# --- The programs -------------------------------------------------------------------------
foreach(program vantorel-manager vantorel-cli vantorel-devsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# --- Desktop entry, icon, metainfo (with the station) ---------------------------------------
if(TARGET vantorel-manager)
  install(FILES ${_packaging}/${VANTOREL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${_packaging}/${VANTOREL_APP_ID}.metainfo.xml.in
                 ${_generated}/${VANTOREL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_generated}/${VANTOREL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The SVG and the PNG sizes rendered from it (packaging/icons/render-icons.sh).
  install(DIRECTORY ${_packaging}/icons/hicolor
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
          FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
endif()

# --- The station's manual, made from the README (src/manual) --------------------------------
# Beside the programs' data, where the station looks from its bin folder; not under doc/,
# which systems may leave out (dpkg's path-exclude), as Help needs it.
if(TARGET manual)
  install(FILES ${VANTOREL_MANUAL} DESTINATION ${CMAKE_INSTALL_DATADIR}/vantorel-manager)
endif()

# --- Bash completion of vantorel-cli ----------------------------------------------------------
if(TARGET vantorel-cli)
  install(FILES ${_packaging}/bash-completion/vantorel-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# --- Manual pages, made from each program's --help ------------------------------------------
find_program(VANTOREL_HELP2MAN help2man)
find_program(VANTOREL_GZIP gzip)
if(VANTOREL_HELP2MAN AND VANTOREL_GZIP)
  set(_man_pages)
  foreach(program vantorel-manager vantorel-cli vantorel-devsim)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(_page ${_generated}/man/${program}.1)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}/man
      COMMAND ${CMAKE_COMMAND}
              -DHELP2MAN=${VANTOREL_HELP2MAN} -DGZIP=${VANTOREL_GZIP}
              -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              -DINCLUDE=${_packaging}/man/${program}.h2m -DOUTPUT=${_page}
              -DEPOCH=${VANTOREL_RELEASE_EPOCH}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${program} ${_packaging}/man/${program}.h2m
              ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Making the manual page of ${program} from its --help"
      VERBATIM)
    list(APPEND _man_pages ${_page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${_man_pages})
  install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no manual pages (scripts/install-deps.sh "
                 "installs help2man)")
endif()

# --- Debian documentation: copyright and changelog ------------------------------------------
set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/${VANTOREL_PACKAGE_NAME})
configure_file(${_packaging}/debian/changelog.in ${_generated}/changelog @ONLY)
if(VANTOREL_GZIP)
  add_custom_command(OUTPUT ${_generated}/changelog.gz
    COMMAND ${VANTOREL_GZIP} -9nkf ${_generated}/changelog
    DEPENDS ${_generated}/changelog
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${_generated}/changelog.gz)
  install(FILES ${_generated}/changelog.gz DESTINATION ${_docdir})
endif()
configure_file(${_packaging}/debian/copyright.in ${_generated}/copyright @ONLY)
install(FILES ${_generated}/copyright DESTINATION ${_docdir})

# Everything the package holds, to build just that (scripts/package.sh).
add_custom_target(package_files)
foreach(target vantorel-manager vantorel-cli vantorel-devsim man_pages manual package_changelog)
  if(TARGET ${target})
    add_dependencies(package_files ${target})
  endif()
endforeach()

# --- The Debian package -----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTOREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VANTOREL_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Vantorel)
set(CPACK_PACKAGE_CONTACT "${VANTOREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "management station for Vantorel wireless LAN devices")
# The long description; CPack indents it for the control file ("." for the empty line).
set(CPACK_PACKAGE_DESCRIPTION
    "Vantorel Manager System is a desktop program (Qt) that discovers Vantorel
access points, wireless bridges and wireless Ethernet client bridges on the
LAN, keeps a table of them, watches their state and traffic, changes their
configuration, restarts or factory-resets them, pushes firmware by TFTP and
collects the SNMP traps they send. Everything talks SNMP v1 over UDP.

The package also holds vantorel-cli, a command-line tool for scripts (get,
set, walk, table, discover, traps), and vantorel-devsim, a fleet of simulated
devices on loopback addresses for trying and training.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vantorel-manager_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTOREL_PACKAGE_MAINTAINER}")
# The libraries the programs link are found by dpkg-shlibdeps; nothing is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap, for the post-install step; without it the station still installs and runs.
# xdg-open, with which Help shows the manual in the desktop's browser (without it Help says
# where the manual is).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_packaging}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
