# Cross toolchain: the i686 test build.  The processor, headers and sources
# of the shipped programs, with the posix thread model (GoogleTest needs
# std::mutex) and the compiler's default C runtime: the Windows-tier test
# programs, the robot and the test programs for 32-bit Windows.  They run
# under 32-bit Wine, in 32-bit prefixes posing as the old systems and in
# 64-bit prefixes (WoW64); the end-to-end scenarios there run the shipped
# programs of the win32 tree (QZ_SHIPPED_DIR), not this tree's copies.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ_MINGW_TRIPLET i686-w64-mingw32)
set(QZ_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
