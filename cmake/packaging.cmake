# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it: the program, its manual page, the JSON Schema of its
# export, the systemd units (installed, not enabled) with the sysusers.d
# entry of their system user, and the documentation (the README and its
# pages, the crontab example, the licence as Debian's machine-readable
# copyright file and the change log in Debian's format).
include(GNUInstallDirs)

# A packager's own: who made the package (its Maintainer, and the change
# log's signature) and where the project lives (its Homepage, left out
# while empty). The contact's default is a placeholder to replace.
set(RORORIDO_CONTACT "Visitorlist team <visitorlist@example.org>" CACHE STRING
  "Who packaged it, as 'Name <address>': the package's Maintainer")
set(RORORIDO_HOMEPAGE "" CACHE STRING "The project's address, the package's Homepage")
# Relative folders are under the install prefix, as systemd looks in
# /usr/lib and /usr/local/lib alike.
set(RORORIDO_SYSTEMD_UNITDIR lib/systemd/system CACHE STRING "Where the systemd units go")
set(RORORIDO_SYSUSERSDIR lib/sysusers.d CACHE STRING "Where the sysusers.d entry goes")

# A release build installs a stripped program, as distributions ship it;
# the build folder keeps its symbols.
install(CODE [[
  if(CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
install(TARGETS rororido RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian's dh_strip does: the compilers' names and versions in
# .comment go too.
install(CODE "set(rororido_strip \"${CMAKE_STRIP}\")
  set(rororido_installed \"${CMAKE_INSTALL_BINDIR}/rororido\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP AND rororido_strip)
    if(NOT IS_ABSOLUTE "${rororido_installed}")
      set(rororido_installed "${CMAKE_INSTALL_PREFIX}/${rororido_installed}")
    endif()
    execute_process(COMMAND "${rororido_strip}" --remove-section=.comment --remove-section=.note
      "$ENV{DESTDIR}${rororido_installed}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${rororido_strip} failed on ${rororido_installed}")
    endif()
  endif()
]])
configure_file(doc/rororido.1.in rororido.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rororido.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The JSON Schema of --export's document, where a web site's tools can read
# it as it stands (not under doc/, whose large files are gzipped).
install(FILES doc/export.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/rororido)
configure_file(packaging/changelog.in changelog @ONLY)
file(GLOB rororido_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md)
install(FILES README.md
  packaging/copyright
  ${CMAKE_CURRENT_BINARY_DIR}/changelog
  contrib/rororido.crontab
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README as in the source, so that its links lead to them.
install(FILES ${rororido_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES contrib/rororido.sysusers DESTINATION ${RORORIDO_SYSUSERSDIR} RENAME rororido.conf)
# The units name the program where this install puts it, which the prefix
# given to `cmake --install` decides.
install(CODE "set(rororido_units \"${CMAKE_CURRENT_SOURCE_DIR}/contrib\")
  set(rororido_staging \"${CMAKE_CURRENT_BINARY_DIR}/units\")
  set(rororido_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(rororido_unitdir \"${RORORIDO_SYSTEMD_UNITDIR}\")")
install(SCRIPT cmake/install_units.cmake)

set(CPACK_PACKAGE_NAME rororido)
set(CPACK_PACKAGE_VENDOR "the Visitorlist team")
set(CPACK_PACKAGE_CONTACT "${RORORIDO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last callers bulletin writer for a Renegade BBS")
set(CPACK_PACKAGE_DESCRIPTION
  "Visitorlist reads the data files of a Renegade BBS (LASTON.DAT, HISTORY.DAT
and the mail front end's LASTCALL.FD) and writes its last callers bulletin
in plain, ANSI and Avatar form. Run it from cron or a systemd timer after
every call; edit its settings over SSH in any terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(RORORIDO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RORORIDO_HOMEPAGE}")
endif()
# dpkg-shlibdeps finds what the program links (libc, libtinfo for the
# terminal descriptions, and the C++ runtime unless it is linked in) and
# the versions where they are installed.
find_program(RORORIDO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RORORIDO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(RORORIDO_STATIC_RUNTIME)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libtinfo6")
endif()
# The system user made at install; a purge also removes the state folder.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian keeps manual pages, change logs and documentation above 4 KB
# gzipped.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_docs.cmake)
include(CPack)
