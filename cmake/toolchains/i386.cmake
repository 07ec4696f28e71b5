# 32-bit x86.
set(TORVANEL_TARGET_TRIPLET i686-linux-gnu)
set(TORVANEL_TARGET_PROCESSOR i686)
set(TORVANEL_DEB_ARCHITECTURE i386)
set(TORVANEL_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
# The decimal reader's double steps round once in SSE2, as on x86-64, not
# twice through the x87's extended registers.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
