# A toolchain file as a Windows-hosted mingw-w64 needs none beyond: the
# system and the compilers, nothing of the project's flags. The Windows test
# builds the program with it and checks that it computes and imports as the
# cross build's (tests/windows/sous_wine.sh, part 7).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
