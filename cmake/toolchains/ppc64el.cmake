# 64-bit POWER, little-endian.
set(TORVANEL_TARGET_TRIPLET powerpc64le-linux-gnu)
set(TORVANEL_TARGET_PROCESSOR ppc64le)
set(TORVANEL_DEB_ARCHITECTURE ppc64el)
set(TORVANEL_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

