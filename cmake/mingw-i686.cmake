# Cross-compiling to 32-bit Windows with Debian's mingw-w64, posix thread
# variant (std::thread and pthreads over winpthreads).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The compilers from the environment (CC, CXX, RC) when they name a
# mingw-w64 one (a CC left for the native build must not become the Windows
# compiler); Debian's names otherwise.
set(prefixe_mingw i686-w64-mingw32)
foreach(paire "C;CC;gcc-posix" "CXX;CXX;g++-posix" "RC;RC;windres")
  list(GET paire 0 langage)
  list(GET paire 1 variable)
  list(GET paire 2 defaut)
  if(DEFINED ENV{${variable}} AND "$ENV{${variable}}" MATCHES "mingw")
    set(CMAKE_${langage}_COMPILER "$ENV{${variable}}")
  else()
    set(CMAKE_${langage}_COMPILER ${prefixe_mingw}-${defaut})
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${prefixe_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The reals' flags and the static runtime are the project's own
# (cmake/windows32.cmake), for any way of building for 32-bit Windows.

# Tests run the outputs under Wine.
find_program(programme_wine wine)
if(programme_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${programme_wine})
endif()
