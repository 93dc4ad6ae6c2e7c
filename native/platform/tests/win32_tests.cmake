# Win32 backend tests (included by CMakeLists.txt), run under Wine.
target_link_libraries(ferrowyn_test_support PRIVATE ws2_32 iphlpapi)

ferrowyn_add_test(platform_win32_tests LABEL unit
  SOURCES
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
