# The manual page names the installed sample data and notes, so it is filled
# in for the prefix it is installed under: at install time (the prefix of
# `cmake --install --prefix DIR` or of a package), and at configure time for
# the copy the tests render.
#   zeph_configure_man_page(IN OUT PREFIX VERSION DATADIR DOCDIR LIBEXECDIR README)
# DATADIR, DOCDIR and LIBEXECDIR as GNUInstallDirs gives them, relative to PREFIX or not;
# README the name of the installed notes in DOCDIR (README.md, or
# README.md.gz in a package that compresses its documents).
function(zeph_configure_man_page in out prefix version datadir docdir libexecdir readme)
  foreach(dir datadir docdir libexecdir)
    if(IS_ABSOLUTE "${${dir}}")
      set(${dir}_full "${${dir}}")
    else()
      set(${dir}_full "${prefix}/${${dir}}")
    endif()
  endforeach()
  set(ZEPH_README_NAME "${readme}")
  set(PROJECT_VERSION "${version}")
  set(ZEPH_SAMPLE_DIR "${datadir_full}/zephsearch/sample")
  set(ZEPH_DOC_DIR "${docdir_full}")
  set(ZEPH_HELPERS_DIR "${libexecdir_full}/zephsearch")
  configure_file("${in}" "${out}" @ONLY)
endfunction()
