# Run by CPack on the staged files of the Debian package before it is made: what Debian's
# policy asks of a package beyond the installed files, the copyright file and the
# changelog, and manual pages compressed.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_VEXL_DOCDIR}")

# Debian names the licence copyright.
file(RENAME "${doc}/LICENSE" "${doc}/copyright")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION}; its changes are in NEWS.md.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
file(GLOB pages "${root}/${CPACK_VEXL_MANDIR}/man1/*.1")
foreach(file "${doc}/changelog" ${pages})
  execute_process(COMMAND gzip -9n "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
