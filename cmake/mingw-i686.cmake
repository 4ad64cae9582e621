# Cross toolchain: 32-bit Windows with mingw-w64, the shipping target.
# This kernel cannot execute 32-bit code: the build is compiled, not run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
