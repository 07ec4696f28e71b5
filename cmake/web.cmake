# The program compiled to WebAssembly with emscripten (configure with
# emcmake, as scripts/web does): the portable core with the devices of
# console/web/ instead of the POSIX ones. One program, torvanel.js with
# torvanel.wasm, serves the page and runs as a redirected program under
# node.
#
# Every wait for a key suspends the program and gives the page its event
# loop back (Asyncify); the program's frame unwinds by C++ exceptions, which
# must be able to cross such a wait.
if(TORVANEL_BENCH OR TORVANEL_FUZZ OR TORVANEL_SANITIZE)
  message(FATAL_ERROR "the web build has no benchmarks, fuzz targets or sanitizers")
endif()
# Debian's emscripten ships no link-time-optimized system libraries.
set(TORVANEL_LTO OFF)
file(GLOB TORVANEL_WEB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/console/web/*.cc)
list(FILTER TORVANEL_WEB_SOURCES EXCLUDE REGEX "main_web\\.cc$")
list(APPEND TORVANEL_SOURCES ${TORVANEL_WEB_SOURCES})

add_compile_options(-fexceptions "SHELL:-include ${PROJECT_SOURCE_DIR}/console/web/library_gaps.h")
add_link_options(-fexceptions)
# Bulk memory (memory.copy and memory.fill: memcpy and memset without a call
# out to JavaScript) and 128-bit SIMD, which every browser in use has had
# since 2023 (Safari 16.4 was the last) and node since version 16. Every
# operation of both is exact or rounded once as IEEE says (the fused and
# loosely rounded ones are relaxed SIMD, not asked for): the figures keep
# their bits.
set(TORVANEL_WEB_FEATURES -mbulk-memory -msimd128)
add_compile_options(${TORVANEL_WEB_FEATURES})
add_link_options(${TORVANEL_WEB_FEATURES})
# The frames the program keeps while it waits: the dialogue, the entry and
# the frame's try blocks (Asyncify saves them in this much memory).
# Asyncify cannot see through a virtual call, so it would make every
# function that calls one suspendable, the whole console and the number
# texts included, each paying for it at every call. The functions listed in
# console/web/never_suspending.json draw, print and compose, and never wait
# for a key or pause (the page's screen and paper take their bytes at once;
# under node nothing suspends at all): they are left as they are, which
# takes about a tenth off a long batch's time. A name there that no
# longer exists only costs that speed; a function there that came to wait
# would break the page's key waits, which the browser tests drive.
set(TORVANEL_WEB_LINK_OPTIONS -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${PROJECT_SOURCE_DIR}/console/web/never_suspending.json)

# The program as a module the page starts (again, after an ending) with
# createTorvanel(); node/torvanel starts it the same way.
function(torvanel_add_web_program)
  add_executable(torvanel ${PROJECT_SOURCE_DIR}/console/web/main_web.cc)
  target_link_libraries(torvanel PRIVATE torvanel_core)
  target_link_options(torvanel PRIVATE ${TORVANEL_WEB_LINK_OPTIONS} -sMODULARIZE=1
    -sEXPORT_NAME=createTorvanel -sENVIRONMENT=web,node -sEXIT_RUNTIME=1)
  set_target_properties(torvanel PROPERTIES SUFFIX .js)
endfunction()

# The unit tests of the core, run under node: GoogleTest built here from
# Debian's sources with em++. Left out: the tests of the POSIX devices, and
# the checks that need GNU MPFR or libvterm, which have no WebAssembly build.
function(torvanel_add_web_tests)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  torvanel_unit_test_sources(sources FOLDERS console/web
    WITHOUT ${TORVANEL_UNIT_TESTS_NEEDING_POSIX} ${TORVANEL_UNIT_TESTS_NEEDING_VTERM}
      ${TORVANEL_UNIT_TESTS_NEEDING_MPFR})
  add_executable(torvanel_tests ${sources})
  target_link_libraries(torvanel_tests PRIVATE torvanel_core gtest_main gmock)
  target_link_options(torvanel_tests PRIVATE ${TORVANEL_WEB_LINK_OPTIONS} -sENVIRONMENT=node
    -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
  set_target_properties(torvanel_tests PROPERTIES SUFFIX .js)
  find_program(TORVANEL_NODE NAMES node nodejs REQUIRED)
  # The system converter of the code page check: the web C library has none.
  add_test(NAME web_unit_tests
    COMMAND ${TORVANEL_NODE} --no-experimental-fetch $<TARGET_FILE:torvanel_tests> --gtest_brief=1
    --gtest_filter=-Cp437.UpperHalfAgreesWithTheSystemConverter)
endfunction()
