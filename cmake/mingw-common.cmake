# Shared part of the mingw-w64 toolchain files; QZ_MINGW_TRIPLET is set by
# the including file.
set(CMAKE_C_COMPILER ${QZ_MINGW_TRIPLET}-gcc-${QZ_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QZ_MINGW_TRIPLET}-g++-${QZ_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${QZ_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the system's DLLs may be imported: libgcc, libstdc++, winpthread and
# zlib are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
