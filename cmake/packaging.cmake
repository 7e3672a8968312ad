# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it: the program, its manual page and its documentation only
# (the README, the examples, the licence as Debian's machine-readable
# copyright file and the change log in Debian's format).
include(GNUInstallDirs)

# A release build installs a stripped program, as distributions ship it;
# the build folder keeps its symbols.
install(CODE [[
  if(CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
install(TARGETS rororido RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(doc/rororido.1.in rororido.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rororido.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md
  packaging/copyright
  packaging/changelog
  contrib/rororido.crontab
  contrib/rororido.service
  contrib/rororido.timer
  contrib/rororido.path
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME rororido)
set(CPACK_PACKAGE_VENDOR "the Visitorlist team")
set(CPACK_PACKAGE_CONTACT "Visitorlist team <visitorlist@example.org>")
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
# The C++ runtime is linked in, so libc and libtinfo (the terminal
# descriptions) are all it needs; dpkg-shlibdeps finds the versions where
# they are installed.
find_program(RORORIDO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RORORIDO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6")
endif()
# Debian keeps manual pages and change logs gzipped.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_manual.cmake)
include(CPack)
