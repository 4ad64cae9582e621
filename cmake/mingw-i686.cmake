# Cross toolchain: 32-bit Windows with mingw-w64, the shipping target.
# Its programs run in the i686 end-to-end tier under 32-bit Wine (the test
# programs around them come from cmake/mingw-i686-tests.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ_MINGW_TRIPLET i686-w64-mingw32)
# The programs are single-threaded: the win32 thread model needs no
# winpthread, whose imports (vectored exception handlers, GetTickCount64)
# no Windows 95 or NT 3.51 has.
set(QZ_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Small programs: unused functions and data are dropped, symbols stripped.
# Function-local statics need no lock in a single-threaded program.  No
# run-time type information: the forms ask a control's kind through its
# virtual functions (Control::AsButton...), and std::function needs none;
# the types thrown and caught keep theirs, which exceptions always carry.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections -fno-threadsafe-statics -fno-rtti")
# Arguments are pushed, not stored into space reserved in each frame, as
# 32-bit code usually passes them (SETUP.EXE 5 KB smaller).  The compiler
# takes that only without its stack probes, which it puts into frames over
# 4000 bytes; instead no frame may come near a page (frame-larger-than,
# also given to the link, where the programs' code is compiled), and there
# is no alloca and no variable-length array: the stack never grows by a
# page or more at once, so Windows' guard page below it is always touched
# first, as it must be.
set(qz_stack_flags "-mno-accumulate-outgoing-args -mno-stack-arg-probe")
string(APPEND qz_stack_flags " -Werror=frame-larger-than=3072 -Werror=vla -Werror=alloca")
string(APPEND CMAKE_C_FLAGS_INIT " ${qz_stack_flags}")
string(APPEND CMAKE_CXX_FLAGS_INIT " ${qz_stack_flags}")
# Link-time optimisation: the linker keeps every .eh_frame section whole
# (KEEP in the PE linker script), and with it every function an object's
# frame data names, so --gc-sections drops next to nothing of a C++ object.
# Compiled at the link, the program holds only the functions it reaches.
# In one partition (cmake/QzShipping.cmake: the smallest code, and gcc 12
# fails on this code with several, an internal error in
# binds_to_current_def_p); a program with the target property
# QZ_FREESTANDING is built without.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
# The C runtime is CRTDLL.DLL, which every Win32 system carries (MSVCRT.DLL
# came later than Windows 95 and NT 3.51): QZ_RUNTIME_LIBRARIES replaces the
# compiler's default libraries, which name msvcrt, by the same list with
# mingw-w64's import library of CRTDLL (cmake/QzCompile.cmake puts it on the
# link line of the project's programs; the compiler checks link as usual).
# Subsystem and system version 4.0: NT 3.51 runs such programs, and
# Windows 95 draws programs marked below 4.0 in the look of Windows 3.1.
set(QZ_RUNTIME_LIBRARIES
    "-Wl,--start-group -lstdc++ -lmingw32 -lgcc -lgcc_eh -lmingwex -lcrtdll"
    " -ladvapi32 -lshell32 -luser32 -lkernel32 -Wl,--end-group")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " ${qz_stack_flags} -Wl,--gc-sections -s"
       " -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0"
       " -Wl,--major-os-version,4 -Wl,--minor-os-version,0")
