# The systemd units of `zephsearch serve` (systemd/), installed at install
# time for the prefix chosen then (`cmake --install --prefix DIR` or a
# package's), since the service names the installed program by its path.
#   zeph_install_systemd_units(SOURCE_DIR STAGE_DIR PREFIX BINDIR UNIT_DIR SYSTEM_UNIT_DIR)
# BINDIR as GNUInstallDirs gives it, relative to PREFIX or not.  UNIT_DIR is
# where they go (relative: under PREFIX); empty: by the prefix, SYSTEM_UNIT_DIR (the directory
# `pkg-config systemd` names, empty when there is none) for /usr, where the
# system's own units are, else PREFIX/lib/systemd/system, which systemd also
# reads for /usr/local and which keeps any other install inside its prefix.
function(zeph_install_systemd_units source_dir stage_dir prefix bindir unit_dir system_unit_dir)
  if(IS_ABSOLUTE "${bindir}")
    set(ZEPH_INSTALLED_BINARY "${bindir}/zephsearch")
  else()
    set(ZEPH_INSTALLED_BINARY "${prefix}/${bindir}/zephsearch")
  endif()
  # A unit file reads % as the start of a specifier, and blanks, quotes and
  # backslashes in a command line as its own syntax.
  if(ZEPH_INSTALLED_BINARY MATCHES "[ \t\"'\\\\]")
    message(FATAL_ERROR "The service unit cannot name the program at '${ZEPH_INSTALLED_BINARY}':"
                        " install under a prefix without blanks, quotes or backslashes")
  endif()
  string(REPLACE "%" "%%" ZEPH_INSTALLED_BINARY "${ZEPH_INSTALLED_BINARY}")
  if(NOT unit_dir STREQUAL "" AND NOT IS_ABSOLUTE "${unit_dir}")
    set(unit_dir "${prefix}/${unit_dir}")
  elseif(unit_dir STREQUAL "")
    string(REGEX REPLACE "/+$" "" bare_prefix "${prefix}")
    if(bare_prefix STREQUAL "/usr" AND NOT system_unit_dir STREQUAL "")
      set(unit_dir "${system_unit_dir}")
    else()
      set(unit_dir "${bare_prefix}/lib/systemd/system")
    endif()
  endif()
  configure_file("${source_dir}/zephsearch-serve.service.in"
                 "${stage_dir}/zephsearch-serve.service" @ONLY)
  file(INSTALL DESTINATION "${unit_dir}" TYPE FILE
       FILES "${stage_dir}/zephsearch-serve.service" "${source_dir}/zephsearch-serve.socket")
  # file(INSTALL) lists what it installed in the caller's install manifest.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
