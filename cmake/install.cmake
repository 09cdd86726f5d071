# Installing TRACEMARK like any Debian program, and its Debian package.
#
#   cmake --install build --prefix DIR   programs, manual pages, desktop entry,
#                                        icon, README, licence and the sample
#   cpack --config build/CPackConfig.cmake   the .deb (make package)
#
# Included at the end of the top-level CMakeLists.txt; the programs and the
# sample are defined there.

include(GNUInstallDirs)

# The programs that exist in this tree; later programs are installed as soon
# as their targets are defined.
set(TRACEMARK_PROGRAMS)
foreach(program tracemark tracemark-batch tracemark-import tracemark-export)
  if(TARGET ${program})
    list(APPEND TRACEMARK_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${TRACEMARK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The glyph module, where tracemark-export looks for it (platform/font_glyphs.cpp): lib/tracemark
# beside bin.
if(TARGET tracemark-glyphs)
  install(TARGETS tracemark-glyphs LIBRARY DESTINATION lib/tracemark)
endif()

# Manual pages: every docs/man/*.1, compressed as Debian ships them
# (gzip -n keeps the name and time out, so the package is reproducible).
find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(MAN_PAGES_GZ)
foreach(page ${MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/man/${name}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${CMAKE_BINARY_DIR}/man/${name}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND MAN_PAGES_GZ ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES_GZ})
install(FILES ${MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The program needs its console: the desktop entry starts it in a terminal.
install(FILES packaging/tracemark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/tracemark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# tracemark.png is tracemark.svg drawn again with ImageMagick's -draw (48 x 48).
install(FILES packaging/tracemark.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

# Documentation: the README (with its pictures), the licence under the name
# Debian gives it, the changelog, and the sample recordings inside their drive
# folder, so that TRACEMARK_DRIVES=<docdir>/examples finds d:\data\map\sample.txt.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links point.
install(FILES docs/chart.png docs/overview.png docs/beat.png docs/overview_groups.png
  docs/overview_by_group.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# A native package's changelog, compressed like the pages.
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog
  COMMAND ${GZIP_PROGRAM} -9 -n -f ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CHANGELOG_GZ})
install(FILES ${CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${SAMPLE_FILE} ${IRREGULAR_SAMPLE_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/d/data/map)

# ---------------------------------------------------------------- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tracemark)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "TRACEMARK developers <dev@tracemark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "marks activation times in multi-lead electrograms")
# CPack puts the summary first and indents every line of this text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "TRACEMARK reads one multi-lead electrogram recording (up to 20 leads and
30 seconds, one text line per millisecond), finds the beats on lead 1,
turns every beat into one row of activation marks, one per lead, lets the
operator correct the marks page by page with the mouse, and saves them.

tracemark-batch does the automatic part for many recordings at once,
tracemark-import converts recordings of standard formats, and
tracemark-export writes the marks as a table and an overview picture.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binaries (dpkg-shlibdeps); the font is found by
# fontconfig at run time, so no binary names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# ---------------------------------------------------------------- tests
# The install lists exactly the expected files; the pages and the desktop
# entry pass their checkers. The package test builds the .deb (quick, but it
# has nothing to add under the sanitizers).
add_test(NAME install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} "${TRACEMARK_PROGRAMS}")
if(NOT TRACEMARK_SANITIZE)
  add_test(NAME package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh
    ${CMAKE_BINARY_DIR} "${TRACEMARK_PROGRAMS}")
endif()
