# What every cross build shares: Debian's cross compiler for the target's
# GNU triplet, its libraries under /usr/<triplet>, qemu-user to run what is
# built, and the Debian architecture name for the package. The per-target
# files set TORVANEL_TARGET_TRIPLET, TORVANEL_TARGET_PROCESSOR,
# TORVANEL_DEB_ARCHITECTURE and TORVANEL_QEMU, then include this one.
#
# Libraries of the target that the cross compiler does not bring (GNU MPFR,
# libvterm) are looked for in TORVANEL_TARGET_SYSROOT, a folder into which
# scripts/cross unpacks the target's Debian packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TORVANEL_TARGET_PROCESSOR})
set(CMAKE_C_COMPILER ${TORVANEL_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TORVANEL_TARGET_TRIPLET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TORVANEL_QEMU} -L /usr/${TORVANEL_TARGET_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${TORVANEL_TARGET_TRIPLET})
if(DEFINED ENV{TORVANEL_TARGET_SYSROOT})
  set(TORVANEL_TARGET_SYSROOT $ENV{TORVANEL_TARGET_SYSROOT})
endif()
if(TORVANEL_TARGET_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TORVANEL_TARGET_SYSROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
