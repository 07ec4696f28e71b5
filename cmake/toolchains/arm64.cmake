# 64-bit ARM (ARMv8-A): a Raspberry Pi 4 or 5, ARM laptops and servers.
set(TORVANEL_TARGET_TRIPLET aarch64-linux-gnu)
set(TORVANEL_TARGET_PROCESSOR aarch64)
set(TORVANEL_DEB_ARCHITECTURE arm64)
set(TORVANEL_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

