# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX-threads
# variant: the win32-threads one has no std::thread or std::mutex).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DSTEWDESK_MINGW_PREFIX=<folder the third-party libraries were installed in>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STEWDESK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STEWDESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STEWDESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${STEWDESK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${STEWDESK_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${STEWDESK_MINGW_TRIPLE}-gcc-ranlib-posix)

# Libraries and headers come only from the MinGW sysroot (Debian's MinGW
# zlib lives there) and from the prefix of libraries built for Windows;
# programs run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${STEWDESK_MINGW_TRIPLE})
if(STEWDESK_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${STEWDESK_MINGW_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${STEWDESK_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pass the prefix on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STEWDESK_MINGW_PREFIX)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
