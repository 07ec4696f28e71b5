# The unit tests' sources, one list for every build: the tests of the
# portable core (console/, pace/, dialogue/), those of the folders a build
# adds beside them (its platform's devices), less the checks it cannot run.
#
#   torvanel_unit_test_sources(<variable> [FOLDERS <folder>...] [WITHOUT <name>...])
#
# A folder is named from the top of the tree (console/windows); a check left
# out by the name of its file without _test.cc (cp437).

# The checks that need what Debian has for Linux only: a pseudo-terminal
# and the POSIX printer devices, libvterm (the terminal that reads the
# presenter's bytes back, and the keyboard's), GNU MPFR (the figures'
# independent arithmetic).
set(TORVANEL_UNIT_TESTS_NEEDING_POSIX printer_channel)
set(TORVANEL_UNIT_TESTS_NEEDING_VTERM key_decoder terminal_presenter)
set(TORVANEL_UNIT_TESTS_NEEDING_MPFR pace_figures_reference)

function(torvanel_unit_test_sources variable)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "" "FOLDERS;WITHOUT")
  set(patterns)
  foreach(folder console pace dialogue ${unit_FOLDERS})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*_test.cc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(unit_WITHOUT)
    list(JOIN unit_WITHOUT "|" names)
    list(FILTER sources EXCLUDE REGEX "/(${names})_test\\.cc$")
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
