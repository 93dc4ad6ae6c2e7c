# ferrowyn_add_test(NAME LABEL unit|integration|gui SOURCES ... LIBS ... [ENVIRONMENT ...]
#                   [SCALES factor ...] [WINE_EXCLUDE Suite.Case ...])
# One GoogleTest executable; every test case becomes its own ctest entry carrying the label.
# SCALES runs every case again at each display scale, as <case>@<factor>: QT_SCALE_FACTOR makes
# the scale, and --display-scale=<factor> tells the test which one it was meant to get.
# Cross builds run each executable as one ctest entry under the emulator (Wine), inside a fresh
# Wine prefix that the fixture below makes for the run and removes after it. WINE_EXCLUDE names
# cases that Wine cannot run (say why beside the call); they still run on Linux.
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest is packaged for the target: build Debian's sources with the target compiler.
  set(FERROWYN_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${FERROWYN_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
    EXCLUDE_FROM_ALL SYSTEM)

  set(FERROWYN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  add_test(NAME wine_prefix_setup
    COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine_prefix.sh" create "${FERROWYN_WINE_PREFIX}")
  add_test(NAME wine_prefix_cleanup
    COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine_prefix.sh" remove "${FERROWYN_WINE_PREFIX}")
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# gtest_discover_tests hands its PROPERTIES on as one flat list, which splits an ENVIRONMENT of
# several entries apart. The environment goes onto the discovered cases from a script that ctest
# reads after the discovery's own.
function(_ferrowyn_discover_tests name label suffix environment)
  string(MAKE_C_IDENTIFIER "${name}${suffix}" id)
  set(extra_args)
  if(ARGN)
    set(extra_args EXTRA_ARGS ${ARGN})
  endif()
  gtest_discover_tests(${name}
    TEST_SUFFIX "${suffix}"
    TEST_LIST ${id}_TESTS
    ${extra_args}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label})
  if(environment)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${id}_environment.cmake")
    file(WRITE "${script}"
      "if(${id}_TESTS)\n"
      "  set_tests_properties(\${${id}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

function(ferrowyn_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENVIRONMENT;SCALES;WINE_EXCLUDE" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "ferrowyn_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ferrowyn_common ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    set(filter)
    if(T_WINE_EXCLUDE)
      list(JOIN T_WINE_EXCLUDE ":" excluded)
      set(filter "--gtest_filter=-${excluded}")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${filter})
    list(APPEND T_ENVIRONMENT "WINEPREFIX=${FERROWYN_WINE_PREFIX}" "WINEDEBUG=-all")
    set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${T_ENVIRONMENT}")
    return()
  endif()
  _ferrowyn_discover_tests(${name} ${T_LABEL} "" "${T_ENVIRONMENT}")
  foreach(scale IN LISTS T_SCALES)
    set(environment ${T_ENVIRONMENT} "QT_SCALE_FACTOR=${scale}")
    _ferrowyn_discover_tests(${name} ${T_LABEL} "@${scale}" "${environment}"
      "--display-scale=${scale}")
  endforeach()
endfunction()
