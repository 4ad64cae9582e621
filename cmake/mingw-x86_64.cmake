# Cross toolchain: 64-bit Windows with mingw-w64 (posix thread model, which
# GoogleTest needs for std::mutex).  Its tests run under 64-bit Wine, also
# where the kernel runs no 32-bit code and the i686 tiers are skipped.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZ_MINGW_TRIPLET x86_64-w64-mingw32)
set(QZ_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
