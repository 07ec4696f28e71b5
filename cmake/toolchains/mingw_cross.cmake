# What both Windows builds share: Debian's mingw-w64 compilers with POSIX
# threads (std::thread and std::mutex work with them), the Windows headers
# and libraries under /usr/<triplet>, and wine to run what is built. The
# per-target files set TORVANEL_TARGET_TRIPLET, TORVANEL_TARGET_PROCESSOR and
# TORVANEL_WINE, then include this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TORVANEL_TARGET_PROCESSOR})
set(CMAKE_C_COMPILER ${TORVANEL_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVANEL_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVANEL_TARGET_TRIPLET}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TORVANEL_WINE})

set(CMAKE_FIND_ROOT_PATH /usr/${TORVANEL_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Everything linked in (the C++ run-time, libgcc, winpthreads): a program
# that needs nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# No link-time optimization: mingw-w64's linker does not match the COMDAT
# sections of link-time-optimized objects with those of plain ones (it
# warns of sections without a symbol, and the 32-bit build then finds the
# same type information defined twice).
set(TORVANEL_LTO OFF CACHE BOOL "Link-time optimization of the program (not with the sanitizers)")
