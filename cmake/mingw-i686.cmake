# Cross-compiling to 32-bit Windows with Debian's mingw-w64, posix thread
# variant (std::thread and pthreads over winpthreads).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(prefixe_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${prefixe_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${prefixe_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${prefixe_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${prefixe_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Reals as the native build computes them: 64-bit doubles in SSE2 registers.
# The default x87 unit keeps intermediates in 80 bits, so a period code
# (floor of 10 x the period) or a sample time could round differently; every
# processor that runs a current 32-bit Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The program and the unit libraries must run on a bare Windows: libstdc++,
# libgcc and winpthreads go into each file instead of beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run the outputs under Wine.
find_program(programme_wine wine)
if(programme_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${programme_wine})
endif()
