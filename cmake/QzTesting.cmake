# Test tiers:
#   unit  native GoogleTest (host preset)
#   win   GoogleTest cross-compiled, run under Wine
#   e2e   scenarios driven by the UI robot under Wine
# The Windows tiers are registered in two trees: win32-tests (i686, the
# processor of the shipped programs; every test also labelled i686 and
# named i686.<name>) and win64 (x86_64).
set(QZ_SCRIPTS_DIR ${PROJECT_SOURCE_DIR}/scripts)

if(WIN32)
  # GoogleTest from the Debian sources, built with the cross compiler.
  set(QZ_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QZ_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

if(WIN32 AND QZ_WINE_TESTS)
  set(QZ_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  set(QZ_WINE_RUN ${QZ_SCRIPTS_DIR}/wine/run.sh)
  set(QZ_WINE_VERSIONS win95 win98 nt351 nt40 winxp win10)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # i686 programs: the systems of their time were 32-bit, so those prefixes
    # are 32-bit (Wine's 32-bit loader); Windows 10 is today's 64-bit system,
    # where the programs run under WoW64.  Every test of this tree needs a
    # kernel that runs 32-bit code (run.sh skips it elsewhere).
    set(QZ_PROGRAM_BITS 32)
    set(QZ_TEST_PREFIX i686.)
    set(QZ_TREE_LABELS i686)
    set(QZ_WIN64_VERSIONS win10)
  else()
    set(QZ_PROGRAM_BITS 64)
    set(QZ_TEST_PREFIX "")
    set(QZ_TREE_LABELS "")
    set(QZ_WIN64_VERSIONS ${QZ_WINE_VERSIONS})
  endif()
  # Fixture names are shared by every tree of one test run: the tree's own.
  set(QZ_FIXTURE qz_${QZ_PROGRAM_BITS})

  # One private X display for the whole run, stopped by its PID at the end.
  add_test(NAME ${QZ_TEST_PREFIX}wine.xvfb.start
           COMMAND ${QZ_SCRIPTS_DIR}/wine/xvfb.sh start ${QZ_WINE_DIR})
  add_test(NAME ${QZ_TEST_PREFIX}wine.xvfb.stop
           COMMAND ${QZ_SCRIPTS_DIR}/wine/xvfb.sh stop ${QZ_WINE_DIR})
  set_tests_properties(${QZ_TEST_PREFIX}wine.xvfb.start PROPERTIES
    FIXTURES_SETUP ${QZ_FIXTURE}_xvfb LABELS "win;e2e;${QZ_TREE_LABELS}")
  set_tests_properties(${QZ_TEST_PREFIX}wine.xvfb.stop PROPERTIES
    FIXTURES_CLEANUP ${QZ_FIXTURE}_xvfb LABELS "win;e2e;${QZ_TREE_LABELS}")

  # One template prefix per Windows version, built once per build tree.
  foreach(ver IN LISTS QZ_WINE_VERSIONS)
    if(ver IN_LIST QZ_WIN64_VERSIONS)
      set(arch win64)
    else()
      set(arch win32)
    endif()
    add_test(NAME ${QZ_TEST_PREFIX}wine.prefix.${ver}
             COMMAND ${QZ_SCRIPTS_DIR}/wine/prefix.sh ${QZ_WINE_DIR} ${ver} ${arch})
    set_tests_properties(${QZ_TEST_PREFIX}wine.prefix.${ver} PROPERTIES
      FIXTURES_SETUP ${QZ_FIXTURE}_prefix_${ver} FIXTURES_REQUIRED ${QZ_FIXTURE}_xvfb
      LABELS "win;e2e;${QZ_TREE_LABELS}" TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
endif()

# qz_add_wine_test(NAME name WINVERS v... LABELS l... COMMAND cmd args...)
# Registers NAME.<version> for each version (i686.NAME.<version> in the i686
# tree): COMMAND runs in a fresh copy of that version's template prefix (an
# .exe under Wine's loader for its processor, anything else as a Linux test
# script with the helpers of scripts/wine/lib.sh).
function(qz_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "WINVERS;LABELS;COMMAND;ENV" ${ARGN})
  if(NOT QZ_WINE_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  foreach(ver IN LISTS ARG_WINVERS)
    set(test ${QZ_TEST_PREFIX}${ARG_NAME}.${ver})
    add_test(NAME ${test}
             COMMAND ${QZ_WINE_RUN} --dir ${QZ_WINE_DIR} --winver ${ver} --name ${test}
                     -- ${ARG_COMMAND})
    set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED "${QZ_FIXTURE}_xvfb;${QZ_FIXTURE}_prefix_${ver}"
      LABELS "${ARG_LABELS};${QZ_TREE_LABELS}" TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77
      ENVIRONMENT "QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR};QZ_BINARY_DIR=${CMAKE_BINARY_DIR};QZ_PROGRAM_BITS=${QZ_PROGRAM_BITS};${ARG_ENV}")
  endforeach()
endfunction()
