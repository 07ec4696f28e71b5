# 32-bit ARM with hardware floating point (ARMv7): older Raspberry Pis.
set(TORVANEL_TARGET_TRIPLET arm-linux-gnueabihf)
set(TORVANEL_TARGET_PROCESSOR arm)
set(TORVANEL_DEB_ARCHITECTURE armhf)
set(TORVANEL_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

