# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64-posix). The posix thread model is used
# because the engine sleeps through std::this_thread while it waits for
# "stop"; its winpthreads runtime is linked in statically with the rest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTRIK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTRIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTRIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTRIK_MINGW_PREFIX}-windres)
# The LTO plugin needs the gcc- wrappers of ar and ranlib.
set(CMAKE_AR ${ZENTRIK_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZENTRIK_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER_AR ${ZENTRIK_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER_RANLIB ${ZENTRIK_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTRIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: libstdc++, libgcc and winpthreads are
# linked in, so zentrik.exe needs no DLL beyond those of Windows itself.
# A Release executable is stripped of its symbols.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
