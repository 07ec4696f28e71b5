# 32-bit Windows (10 version 1809 or later). Debian 12's wine64 runs no
# 32-bit program without the i386 wine32 package, so this build is only
# built here, not run.
set(TORVANEL_TARGET_TRIPLET i686-w64-mingw32)
set(TORVANEL_TARGET_PROCESSOR i686)
set(TORVANEL_WINE "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw_cross.cmake)
# The decimal reader's double steps round once in SSE2, as on x86-64, not
# twice through the x87's extended registers.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
