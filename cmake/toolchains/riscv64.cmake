# 64-bit RISC-V.
set(TORVANEL_TARGET_TRIPLET riscv64-linux-gnu)
set(TORVANEL_TARGET_PROCESSOR riscv64)
set(TORVANEL_DEB_ARCHITECTURE riscv64)
set(TORVANEL_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

