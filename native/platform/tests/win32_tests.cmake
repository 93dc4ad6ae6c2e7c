# Win32 backend tests (included by CMakeLists.txt), run under Wine.
target_link_libraries(ferrowyn_test_support PRIVATE ws2_32 iphlpapi)

ferrowyn_add_test(platform_win32_tests LABEL unit
  SOURCES
    adapter_list_win32_test.cpp
    command_line_argv_win32_test.cpp
    known_folders_win32_test.cpp
    process_env_win32_test.cpp
    user_settings_store_win32_test.cpp
  LIBS ferrowyn_platform ferrowyn_test_support
)
target_link_libraries(platform_win32_tests PRIVATE shell32 advapi32)

ferrowyn_add_test(platform_process_win32_test LABEL integration
  SOURCES process_win32_test.cpp
  LIBS ferrowyn_platform ferrowyn_test_support)
ferrowyn_use_process_test_helper(platform_process_win32_test)

target_link_libraries(platform_secure_dir_contract_test PRIVATE advapi32)

# The HTTPS client test's server runs on the host for the whole run (no TLS server library is
# built for Windows here); the test finds its port and certificate through Wine's Z: drive.
find_program(FERROWYN_HOST_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(FERROWYN_HTTPS_TEST_SERVER "${CMAKE_BINARY_DIR}/https-test-server")
foreach(action start stop)
  add_test(NAME https_test_server_${action}
    COMMAND "${FERROWYN_HOST_PYTHON3}" "${CMAKE_CURRENT_SOURCE_DIR}/https_test_server.py"
      ${action} "${FERROWYN_HTTPS_TEST_SERVER}")
endforeach()
set_tests_properties(https_test_server_start PROPERTIES FIXTURES_SETUP https_test_server)
set_tests_properties(https_test_server_stop PROPERTIES FIXTURES_CLEANUP https_test_server)
set_property(TEST platform_https_client_contract_test APPEND PROPERTY
  FIXTURES_REQUIRED https_test_server)
set_property(TEST platform_https_client_contract_test APPEND PROPERTY
  ENVIRONMENT "FERROWYN_TEST_HTTPS_SERVER=Z:${FERROWYN_HTTPS_TEST_SERVER}")
