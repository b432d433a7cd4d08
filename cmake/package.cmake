# The Debian package of the install rules: `cpack -G DEB` in the build tree (or the build
# target `package`). Its dependencies are what dpkg-shlibdeps finds the binaries linked
# against. deb.cmake adds what Debian asks of a package beyond the installed files.
set(VEXL_PACKAGE_MAINTAINER "The vexl authors <vexl@users.noreply.github.com>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexl)
set(CPACK_PACKAGE_VENDOR "The vexl authors")
set(CPACK_PACKAGE_CONTACT "${VEXL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler of Vexlin schemas into C, Go, Java and ECMAScript")
set(CPACK_PACKAGE_DESCRIPTION "vexl reads schema files, which declare packages of structs
in a subset of Go declaration syntax, and writes encoders and decoders for the
compact Vexlin binary record format in C, Go, Java or ECMAScript. A record
written by one language is read by all the others. The record tool vexlin
turns records into JSON and back and checks schema changes for
compatibility.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb.cmake)
# What deb.cmake needs besides CPack's own variables.
set(CPACK_VEXL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_VEXL_MANDIR "${CMAKE_INSTALL_MANDIR}")
include(CPack)
