# The shipping build (the win32 preset, QZ_SHIPPING): the programs a vendor
# ships, built for the oldest Windows they start on, each checked after the
# build and by ctest in the unit tier.
#
# QZ_SHIPPED_PROGRAMS (set in the top CMakeLists.txt) names their targets.
# For each:
# - the C runtime is CRTDLL.DLL (cmake/mingw-i686.cmake), with the shim
#   src/win/ship_shim.cpp for what the static libraries need beyond it and
#   the oldest KERNEL32; a program with the target property QZ_FREESTANDING
#   (the loader) has no C runtime and no shim;
# - the load configuration src/win/load_config.cpp, whose DependentLoadFlags
#   keep the search for the program's imports to the system directory
#   (added in the program's own directory: cmake/QzLoadConfig.cmake);
# - ship.imports.<target>: every imported DLL and function is on the
#   allowlist docs/imports.md, and the subsystem version is 4.0; where
#   QZ_SHIPPED_DLLS_<target> is set below, the program imports those DLLs
#   and no others;
# - ship.load_config.<target>: the load configuration is in the program and
#   its DependentLoadFlags is LOAD_LIBRARY_SEARCH_SYSTEM32;
# - ship.no_fault_seam.<target>: the test builds' fault seam is not in it;
# - ship.manifest.<target>: it carries the application manifest
#   (src/win/program.manifest) that asks for the highest available rights;
# - the build fails when the program grows past 110 % of the size recorded
#   below as QZ_SHIPPED_SIZE_<target> (programs without a record have no
#   budget yet).  Raise a record deliberately when a feature needs the room;
#   QZ_SHIPPED_MAX_SIZE_<target> is a limit no record may raise.

# Stripped i686 as shipped; `cmake --build --preset win32 --target
# size_report` shows where the bytes go.
set(QZ_SHIPPED_SIZE_setup 324608)
set(QZ_SHIPPED_SIZE_uninst 164864)
set(QZ_SHIPPED_SIZE_loader 23552)
# The loader is the head of every single setup file, downloaded each time.
set(QZ_SHIPPED_MAX_SIZE_loader 40960)
# The loader imports only DLLs that current Windows takes from the system
# directory whatever lies beside it (KnownDLLs), and no C runtime.
set(QZ_SHIPPED_DLLS_loader KERNEL32.DLL USER32.DLL)

add_library(qzshipshim OBJECT ${PROJECT_SOURCE_DIR}/src/win/ship_shim.cpp
                              ${PROJECT_SOURCE_DIR}/src/win/ship_cxx_library.cpp)
target_link_libraries(qzshipshim PRIVATE qzwin)
qz_target_defaults(qzshipshim)

foreach(target IN LISTS QZ_SHIPPED_PROGRAMS)
  get_target_property(freestanding ${target} QZ_FREESTANDING)
  if(freestanding)
    # Its own entry point, memset and memcpy: compiled as they stand.
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
  else()
    target_link_libraries(${target} PRIVATE qzshipshim)
    target_link_options(${target} PRIVATE -flto-partition=one)
    # The code compiled at the link holds only what the program reaches, so
    # it needs no section per function for the linker to drop: in one
    # section, the functions follow each other without the linker's padding
    # of each function's own section to 4 bytes (3.5 KB in SETUP.EXE).
    # QZ_SIZE_BY_FUNCTION=ON keeps a section per function, so that
    # size_report can list the program's functions (the programs a little
    # larger than shipped).
    if(NOT QZ_SIZE_BY_FUNCTION)
      target_link_options(${target} PRIVATE -fno-function-sections -fno-data-sections)
    endif()
  endif()
  add_test(NAME ship.imports.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   -DALLOWLIST=${PROJECT_SOURCE_DIR}/docs/imports.md
                   "-DDLLS=${QZ_SHIPPED_DLLS_${target}}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckImports.cmake)
  set_tests_properties(ship.imports.${target} PROPERTIES LABELS unit)
  add_test(NAME ship.load_config.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   -DFLAGS=0x0800 -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckLoadConfig.cmake)
  set_tests_properties(ship.load_config.${target} PROPERTIES LABELS unit)
  # The fault seam of the test builds stays out of what is shipped.
  add_test(NAME ship.no_fault_seam.${target}
           COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckNoFaultSeam.cmake)
  set_tests_properties(ship.no_fault_seam.${target} PROPERTIES LABELS unit)
  # ship.manifest.<target>: the application manifest is in the program.
  add_test(NAME ship.manifest.${target}
           COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DFILE=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckManifest.cmake)
  set_tests_properties(ship.manifest.${target} PROPERTIES LABELS unit)
  if(DEFINED QZ_SHIPPED_SIZE_${target})
    # Part of every build (a custom target is always out of date; the check
    # takes no time).
    add_custom_target(ship_size_${target} ALL
      COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}>
              -DRECORDED=${QZ_SHIPPED_SIZE_${target}}
              -DMAXIMUM=${QZ_SHIPPED_MAX_SIZE_${target}}
              -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckSize.cmake
      DEPENDS ${target}
      VERBATIM)
  endif()
endforeach()

# The check itself: against an allowlist that admits KERNEL32.DLL and two of
# its functions, SETUP.EXE fails, naming a DLL missing from the list and an
# unlisted function of a listed DLL.
function(qz_add_import_check_test name expected)
  add_test(NAME ship.imports_check_names_${name}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:setup>
                   -DALLOWLIST=${PROJECT_SOURCE_DIR}/tests/ship/kernel32_only.md
                   -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckImports.cmake)
  set_tests_properties(ship.imports_check_names_${name} PROPERTIES LABELS unit
                       PASS_REGULAR_EXPRESSION "${expected}")
endfunction()
# The manifest check names what the manifest lacks: SETUP.EXE asks for the
# highest available rights, not for an administrator's.
add_test(NAME ship.manifest_check_names_level
         COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DFILE=$<TARGET_FILE:setup>
                 -DLEVEL=requireAdministrator -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckManifest.cmake)
set_tests_properties(ship.manifest_check_names_level PROPERTIES LABELS unit
                     PASS_REGULAR_EXPRESSION "missing: <requestedExecutionLevel level=\"requireAdministrator\"")

qz_add_import_check_test(unlisted_dll "  DLL USER32[.]DLL\n")
qz_add_import_check_test(unlisted_function "  KERNEL32[.]DLL CloseHandle\n")
# A list of the only DLLs a program may import: SETUP.EXE against the
# loader's fails, naming its C runtime.
add_test(NAME ship.imports_check_names_dll_beyond_list
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:setup>
                 -DALLOWLIST=${PROJECT_SOURCE_DIR}/docs/imports.md
                 "-DDLLS=${QZ_SHIPPED_DLLS_loader}"
                 -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckImports.cmake)
set_tests_properties(ship.imports_check_names_dll_beyond_list PROPERTIES LABELS unit
                     PASS_REGULAR_EXPRESSION "  DLL CRTDLL[.]DLL [(]this program imports only")

# The load configuration's check reads the field itself: asked for other
# flags, it fails on SETUP.EXE and names the value it found.
add_test(NAME ship.load_config_check_names_flags
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:setup>
                 -DFLAGS=0x1000 -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckLoadConfig.cmake)
set_tests_properties(ship.load_config_check_names_flags PROPERTIES LABELS unit
                     PASS_REGULAR_EXPRESSION "DependentLoadFlags 0x800, not 0x1000")

# `cmake --build --preset win32 --target size_report`: where the bytes of each
# shipped program go, from the program and its link map (scripts/size_report.py,
# docs/testing.md); also written to size_report.txt in the build tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(size_report_files)
foreach(target IN LISTS QZ_SHIPPED_PROGRAMS)
  list(APPEND size_report_files $<TARGET_FILE:${target}>
       $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map)
endforeach()
add_custom_target(size_report
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/size_report.py
          --output ${CMAKE_BINARY_DIR}/size_report.txt ${size_report_files}
  DEPENDS ${QZ_SHIPPED_PROGRAMS}
  VERBATIM USES_TERMINAL)
