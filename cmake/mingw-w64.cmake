# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers of the posix
# thread model (the one whose C++ library has std::thread and std::mutex):
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Headers, libraries and CMake packages are looked up only in the folder of Windows
# dependencies that scripts/build-windows fills (PHOTO_SCORER_WINDOWS_DEPS, default
# $DEPS_DIR/windows or ~/.cache/photo-scorer-deps/windows) and in mingw-w64's own
# folder; programs are the build machine's. Executables carry the compilers' runtime
# libraries inside, so they need no DLL of mingw-w64 beside them. CTest and test
# discovery run the built programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PHOTO_SCORER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PHOTO_SCORER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PHOTO_SCORER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PHOTO_SCORER_MINGW_TRIPLE}-windres)
# The compilers' names end in -posix, from which CMake cannot tell the binutils.
find_program(CMAKE_AR ${PHOTO_SCORER_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB ${PHOTO_SCORER_MINGW_TRIPLE}-ranlib REQUIRED)

if(NOT PHOTO_SCORER_WINDOWS_DEPS)
  if(DEFINED ENV{DEPS_DIR})
    set(PHOTO_SCORER_WINDOWS_DEPS "$ENV{DEPS_DIR}/windows")
  else()
    set(PHOTO_SCORER_WINDOWS_DEPS "$ENV{HOME}/.cache/photo-scorer-deps/windows")
  endif()
endif()
# The checks that CMake compiles while configuring read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PHOTO_SCORER_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${PHOTO_SCORER_WINDOWS_DEPS} /usr/${PHOTO_SCORER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's C++ library for mingw-w64 holds a compiled copy of
# std::type_info::operator==, which C++23 code also gets inline: linked statically
# the two would clash. They are the same function, so the first is kept; the Linux
# build still links without this and reports any other duplicate.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

find_program(PHOTO_SCORER_WINE wine)
if(PHOTO_SCORER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PHOTO_SCORER_WINE})
endif()
