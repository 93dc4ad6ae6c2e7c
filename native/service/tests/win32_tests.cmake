# Service tests against the Win32 backend (included by CMakeLists.txt), run under Wine.
ferrowyn_add_test(service_image_path_tests LABEL unit
  SOURCES same_image_path_win32_test.cpp
  LIBS ferrowyn_service_core)

# The real program under Wine's Service Control Manager, in the run's own Wine prefix.
add_executable(tun_status_client tun_status_client.cpp)
target_link_libraries(tun_status_client PRIVATE ferrowyn_engine ferrowyn_common)

ferrowyn_add_test(service_command_line_test LABEL integration
  SOURCES service_command_line_win32_test.cpp
  LIBS ferrowyn_service_core ferrowyn_test_support)
target_compile_definitions(service_command_line_test PRIVATE
  FERROWYN_SERVICE_BINARY="$<TARGET_FILE:ferrowyn_service>"
  FERROWYN_TUN_STATUS_CLIENT="$<TARGET_FILE:tun_status_client>")
add_dependencies(service_command_line_test ferrowyn_service tun_status_client)
