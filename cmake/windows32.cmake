# 32-bit Windows with GCC, whoever configures it: the cross build of
# cmake/mingw-i686.cmake, another toolchain file, or MSYS2's 32-bit
# mingw-w64 on Windows itself with none. Included by the top-level
# CMakeLists once the compilers are known.
#
# Reals as the native build computes them: 64-bit doubles in SSE2 registers.
# The default x87 unit keeps intermediates in 80 bits, so a period code
# (floor of 10 x the period) or a sample time could round differently
# (measured: CanTemps printed 0.0000325 for 0.000032500000000000004); every
# processor that runs a current 32-bit Windows has SSE2.
#
# The program and the unit libraries must run on a bare Windows: libstdc++,
# libgcc and winpthreads go into each file instead of beside it.
if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "acquisition: 32-bit Windows is built with GCC (mingw-w64), and ${CMAKE_CXX_COMPILER_ID} "
    "(${CMAKE_CXX_COMPILER}) is another compiler: its reals, its runtime and the program's POSIX threads are "
    "not those this build sets (README.md, \"Building on Windows\")")
endif()

set(options_reels -msse2 -mfpmath=sse)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${options_reels}>")
add_link_options(-static)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
list(JOIN options_reels " " CMAKE_REQUIRED_FLAGS)
check_cxx_source_compiles("
#if !defined(__SSE2_MATH__)
#error reals computed by the x87 unit
#endif
int main() { return 0; }" reels_sse2_windows)
unset(CMAKE_REQUIRED_FLAGS)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
check_cxx_source_compiles("
#include <string>
#include <thread>
int main() {
  std::string s(\"a\");
  std::thread t([&s] { s += 'b'; });
  t.join();
  return static_cast<int>(s.size()) - 2;
}" execution_statique_windows)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT reels_sse2_windows)
  message(FATAL_ERROR "acquisition: ${CMAKE_CXX_COMPILER} does not compute reals in SSE2 registers with "
    "-msse2 -mfpmath=sse: the program's numbers would not be the native build's")
endif()
if(NOT execution_statique_windows)
  message(FATAL_ERROR "acquisition: ${CMAKE_CXX_COMPILER} cannot link a program with std::thread statically "
    "(-static): the static libstdc++, libgcc and winpthread are missing (MSYS2: the toolchain package of "
    "mingw-w64-i686 brings them)")
endif()
message(STATUS "acquisition: 32-bit Windows: reals in SSE2, runtime linked statically")
