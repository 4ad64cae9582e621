# Test tiers:
#   unit  native GoogleTest (host preset)
#   win   GoogleTest cross-compiled for x86_64, run under wine64
#   e2e   scenarios driven by the UI robot under Wine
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

  # One private X display for the whole run, stopped by its PID at the end.
  add_test(NAME wine.xvfb.start COMMAND ${QZ_SCRIPTS_DIR}/wine/xvfb.sh start ${QZ_WINE_DIR})
  add_test(NAME wine.xvfb.stop COMMAND ${QZ_SCRIPTS_DIR}/wine/xvfb.sh stop ${QZ_WINE_DIR})
  set_tests_properties(wine.xvfb.start PROPERTIES FIXTURES_SETUP qz_xvfb LABELS "win;e2e")
  set_tests_properties(wine.xvfb.stop PROPERTIES FIXTURES_CLEANUP qz_xvfb LABELS "win;e2e")

  # One template prefix per Windows version, built once per build tree.
  foreach(ver IN LISTS QZ_WINE_VERSIONS)
    add_test(NAME wine.prefix.${ver}
             COMMAND ${QZ_SCRIPTS_DIR}/wine/prefix.sh ${QZ_WINE_DIR} ${ver})
    set_tests_properties(wine.prefix.${ver} PROPERTIES
      FIXTURES_SETUP qz_prefix_${ver} FIXTURES_REQUIRED qz_xvfb
      LABELS "win;e2e" TIMEOUT 300)
  endforeach()
endif()

# qz_add_wine_test(NAME name WINVERS v... LABELS l... COMMAND cmd args...)
# Registers NAME.<version> for each version: COMMAND runs in a fresh copy of
# that version's template prefix (an .exe under wine64, anything else as a
# Linux test script with the helpers of scripts/wine/lib.sh).
function(qz_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "WINVERS;LABELS;COMMAND;ENV" ${ARGN})
  if(NOT QZ_WINE_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  foreach(ver IN LISTS ARG_WINVERS)
    set(test ${ARG_NAME}.${ver})
    add_test(NAME ${test}
             COMMAND ${QZ_WINE_RUN} --dir ${QZ_WINE_DIR} --winver ${ver} --name ${test}
                     -- ${ARG_COMMAND})
    set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED "qz_xvfb;qz_prefix_${ver}"
      LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77
      ENVIRONMENT "QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR};QZ_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENV}")
  endforeach()
endfunction()
