# Run by CPack on the staged files before it builds the .deb: what Debian
# asks of a package beyond the files of `make install`.
#  - the licence as /usr/share/doc/zephsearch/copyright;
#  - a changelog (changelog.gz, as for a package made by its own authors);
#  - the manual page compressed with gzip -9n;
#  - the zsh completion in Debian's directory for packaged completions.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/zephsearch")
  message(FATAL_ERROR "DebianStage: no staged program under ${root}")
endif()
# The directories as GNUInstallDirs gives them, relative to /usr.
set(doc "${root}/${CPACK_ZEPH_DOCDIR}")

file(RENAME "${doc}/LICENSE" "${doc}/copyright")

# SOURCE_DATE_EPOCH, when set, gives the date, so that the package can be
# built again byte for byte.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Version ${CPACK_PACKAGE_VERSION}.\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")

file(GLOB pages "${root}/${CPACK_ZEPH_MANDIR}/man1/*.1")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianStage: gzip ${file} failed")
  endif()
endforeach()

set(zsh "${root}/${CPACK_ZEPH_DATADIR}/zsh")
file(MAKE_DIRECTORY "${zsh}/vendor-completions")
file(RENAME "${zsh}/site-functions/_zephsearch" "${zsh}/vendor-completions/_zephsearch")
file(REMOVE_RECURSE "${zsh}/site-functions")
