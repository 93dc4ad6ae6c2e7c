# Service tests against the Linux backend (included by CMakeLists.txt).
ferrowyn_add_test(service_image_path_tests LABEL unit
  SOURCES same_image_path_linux_test.cpp
  LIBS ferrowyn_service_core)

ferrowyn_add_test(service_pipe_client_check_test LABEL integration
  SOURCES pipe_client_check_test.cpp
  LIBS ferrowyn_service_core)

ferrowyn_add_test(service_command_line_test LABEL integration
  SOURCES service_command_line_test.cpp line_child.cpp
  LIBS ferrowyn_platform ferrowyn_test_support)
target_compile_definitions(service_command_line_test PRIVATE
  FERROWYN_SERVICE_BINARY="$<TARGET_FILE:ferrowyn_service>"
  FERROWYN_SERVICE_TEST_BUILD="$<TARGET_FILE:ferrowyn_service_test_build>"
  FERROWYN_SERVICE_TEST_HELPER="$<TARGET_FILE:service_test_helper>")
add_dependencies(service_command_line_test ferrowyn_service ferrowyn_service_test_build
  service_test_helper)

# The runner's TUN mode end to end, with the mihomo stand-in and the dev server's probe. Those
# tools are added after the service, so the module list and their folders decide.
if("tools/mihomo-standin" IN_LIST FERROWYN_PLATFORM_MODULES AND EXISTS "${PROJECT_SOURCE_DIR}/tools/mihomo-standin/CMakeLists.txt" AND
   EXISTS "${PROJECT_SOURCE_DIR}/tools/provider-devserver/CMakeLists.txt")
  add_executable(tun_mode_runner tun_mode_runner.cpp)
  target_link_libraries(tun_mode_runner PRIVATE ferrowyn_engine ferrowyn_common)

  ferrowyn_add_test(service_tun_mode_test LABEL integration
    SOURCES tun_mode_test.cpp line_child.cpp
    LIBS ferrowyn_engine ferrowyn_platform ferrowyn_test_support provider_devserver_testing)
  add_dependencies(service_tun_mode_test ferrowyn_service_test_build tun_mode_runner mihomo)
  target_compile_definitions(service_tun_mode_test PRIVATE
    FERROWYN_SERVICE_TEST_BUILD="$<TARGET_FILE:ferrowyn_service_test_build>"
    TUN_MODE_RUNNER="$<TARGET_FILE:tun_mode_runner>"
    MIHOMO_STANDIN_PATH="$<TARGET_FILE:mihomo>"
    HTTPS_GET_PROGRAM="$<TARGET_FILE:ferrowyn_https_get>")
endif()
