# The shipping build (the win32 preset, QZ_SHIPPING): the programs a vendor
# ships, built for the oldest Windows they start on, each checked after the
# build and by ctest in the unit tier.
#
# QZ_SHIPPED_PROGRAMS (set in the top CMakeLists.txt) names their targets.
# For each:
# - the C runtime is CRTDLL.DLL (cmake/mingw-i686.cmake), with the shim
#   src/win/ship_shim.cpp for what the static libraries need beyond it and
#   the oldest KERNEL32;
# - ship.imports.<target>: every imported DLL and function is on the
#   allowlist docs/imports.md, and the subsystem version is 4.0;
# - ship.no_fault_seam.<target>: the test builds' fault seam is not in it;
# - ship.manifest.<target>: it carries the application manifest
#   (src/win/program.manifest) that asks for the highest available rights;
# - the build fails when the program grows past 110 % of the size recorded
#   below as QZ_SHIPPED_SIZE_<target> (programs without a record have no
#   budget yet).  Raise a record deliberately when a feature needs the room.

set(QZ_SHIPPED_SIZE_setup 601600)

add_library(qzshipshim OBJECT ${PROJECT_SOURCE_DIR}/src/win/ship_shim.cpp)
target_link_libraries(qzshipshim PRIVATE qzwin)
qz_target_defaults(qzshipshim)

foreach(target IN LISTS QZ_SHIPPED_PROGRAMS)
  target_link_libraries(${target} PRIVATE qzshipshim)
  add_test(NAME ship.imports.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   -DALLOWLIST=${PROJECT_SOURCE_DIR}/docs/imports.md
                   -P ${PROJECT_SOURCE_DIR}/cmake/QzCheckImports.cmake)
  set_tests_properties(ship.imports.${target} PROPERTIES LABELS unit)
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
