# The unit tests' sources, one list for every build: the tests of the
# portable core (console/, pace/, dialogue/), those of the folders a build
# adds beside them (its platform's devices), less the checks it cannot run.
#
#   torvanel_unit_test_sources(<variable> [FOLDERS <folder>...] [WITHOUT <name>...])
#
# A folder is named from the top of the tree (console/windows); a check left
# out by the name of its file without _test.cc (cp437).

# How the tests' own code is compiled (not the program's code that they
# run): for a quick build (CMakeLists.txt says why).
set(TORVANEL_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1> -g1)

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

# GoogleTest for the unit tests: the one installed for the build's target,
# or, when TORVANEL_GTEST_SOURCE names its source folder (Debian's
# /usr/src/googletest, which scripts/cross gives a cross build), built in
# this build from there, with the same targets (GTest::gtest_main,
# GTest::gmock) and, like the tests' own code, for a quick build. Built
# here, its two large files are compiled beside the program's; built on
# their own first, the larger kept one processor busy while the others
# waited.
set(TORVANEL_GTEST_SOURCE "" CACHE PATH "GoogleTest's source folder, built with the unit tests (empty: the installed GoogleTest)")

macro(torvanel_find_gtest)
  if(TORVANEL_GTEST_SOURCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TORVANEL_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock gmock_main)
      target_compile_options(${library} PRIVATE ${TORVANEL_TEST_CODE_OPTIONS})
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()
