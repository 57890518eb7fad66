# The Debian package, made by `cpack` in the build folder (./vistrel.sh package). Its dependencies
# come from the shared libraries the executable links (dpkg-shlibdeps), not from a list kept here.
set(VISTREL_MAINTAINER "Vistrel developers <vistrel@example.org>" CACHE STRING
  "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_CONTACT "${VISTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen magnifier that shows the pixels around the mouse pointer")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One small window stays on top of the other windows and, up to 18 times a second,"
  "shows an enlarged copy of the screen around the mouse pointer, with the pointer's"
  "coordinates in its caption and the colour of the pixel under the pointer below the"
  "view. Zoom 1, 2, 4 or 8, a crosshair, a lock, a bare window without border and menu"
  "bar, and the magnified picture to the clipboard or a BMP file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
include(CPack)
