# The Debian package, made by `cpack` in the build folder (./vistrel.sh package). Its dependencies
# come from the shared libraries the executable links (dpkg-shlibdeps), not from a list kept here.
set(VISTREL_MAINTAINER "Vistrel developers <vistrel@example.org>" CACHE STRING
  "Maintainer named in the Debian package and its changelog")

# What Debian asks of every package beside its files: the copyright in the machine-readable format
# and the changelog, here the release's part of NEWS.md; both also go along with `cmake --install`.
set(doc_dir ${PROJECT_BINARY_DIR}/doc)
set(VISTREL_COPYRIGHT_SOURCE "")
if(VISTREL_HOMEPAGE)
  set(VISTREL_COPYRIGHT_SOURCE "Source: ${VISTREL_HOMEPAGE}\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${doc_dir}/copyright @ONLY)

file(READ ${PROJECT_SOURCE_DIR}/NEWS.md news)
string(REGEX MATCH "\n## ${PROJECT_VERSION} \\(${VISTREL_RELEASE_DATE}\\)\n\n([^#]*)" section "${news}")
if(NOT section)
  message(FATAL_ERROR "NEWS.md has no section \"## ${PROJECT_VERSION} (${VISTREL_RELEASE_DATE})\"")
endif()
string(STRIP "${CMAKE_MATCH_1}" changes)
# Markdown's items become the changelog's, each line indented as Debian's are.
string(REGEX REPLACE "(^|\n)- " "\\1  * " changes "${changes}")
string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" changes "${changes}")
execute_process(COMMAND date -u -R -d "${VISTREL_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${doc_dir}/changelog
  "vistrel (${PROJECT_VERSION}) unstable; urgency=medium\n\n${changes}\n\n"
  " -- ${VISTREL_MAINTAINER}  ${release_time}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md
             ${CMAKE_CURRENT_LIST_DIR}/copyright.in)
# A native package's changelog, compressed as Debian wants: at most, without a time stamp.
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9 -n -k -f changelog
  DEPENDS ${doc_dir}/changelog
  WORKING_DIRECTORY ${doc_dir}
  VERBATIM)
add_custom_target(vistrel_changelog ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_CONTACT "${VISTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen magnifier that shows the pixels around the mouse pointer")
# Lines of at most 80 characters, as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One small window stays on top of the other windows and, up to 18 times a"
  "second, shows an enlarged copy of the screen around the mouse pointer, with"
  "the pointer's coordinates in its caption and the colour of the pixel under"
  "the pointer below the view. Zoom 1, 2, 4 or 8, a crosshair, a pixel grid, a"
  "lock, a bare window without border and menu bar, and the magnified picture"
  "to the clipboard or a BMP file. Its pixel inspector writes the colour as"
  "RGB, Hex, HSL, HSV or Float, averages it over a square, shows the contrast"
  "between two colours and measures distances. It works on X11 and, through"
  "the desktop's screen sharing, in GNOME and KDE Plasma Wayland sessions.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VISTREL_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
include(CPack)
