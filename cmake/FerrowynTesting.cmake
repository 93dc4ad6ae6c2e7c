# ferrowyn_add_test(NAME LABEL unit|integration|gui SOURCES ... LIBS ... [ENVIRONMENT ...])
# One GoogleTest executable; every test case becomes its own ctest entry carrying the label.
find_package(GTest REQUIRED)
include(GoogleTest)

function(ferrowyn_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "ferrowyn_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ferrowyn_common ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(props LABELS ${T_LABEL})
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()
