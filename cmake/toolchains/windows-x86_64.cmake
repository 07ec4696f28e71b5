# 64-bit Windows (10 version 1809 or later), run here under wine64.
set(TORVANEL_TARGET_TRIPLET x86_64-w64-mingw32)
set(TORVANEL_TARGET_PROCESSOR x86_64)
set(TORVANEL_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_cross.cmake)
