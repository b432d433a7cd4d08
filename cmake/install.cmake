# What `cmake --install` puts under the prefix: the commands, their manual pages, the licence,
# the user documentation and the CMake package that other projects find with
# find_package(vexl).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vexl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages of both tools carry the version and the date of this release.
string(TIMESTAMP VEXL_DATE "%Y-%m-%d" UTC)
foreach(page vexl vexlin)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# docs/README.md is the index of the user's pages; the top README is the developers'.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md")

# The package lives beside the architecture's libraries because it names an executable.
set(VEXL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vexl)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vexlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/vexlConfig.cmake
  INSTALL_DESTINATION ${VEXL_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_BINDIR)
# Before 1.0 a minor release may change the generated code, so only the same minor
# version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/vexlConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/vexlConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/vexlConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/vexlGenerate.cmake
  DESTINATION ${VEXL_CMAKE_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
