# ferrowyn_add_test(NAME LABEL unit|integration|gui SOURCES ... LIBS ... [ENVIRONMENT ...]
#                   [WINE_EXCLUDE Suite.Case ...])
# One GoogleTest executable; every test case becomes its own ctest entry carrying the label.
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

function(ferrowyn_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENVIRONMENT;WINE_EXCLUDE" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "ferrowyn_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ferrowyn_common ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(props LABELS ${T_LABEL})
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
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()
