# The native end of the VPN method channel; the runner executable links it.
add_library(ferrowyn_vpn_channel STATIC
  "${CMAKE_CURRENT_LIST_DIR}/vpn_channel_handler.cpp"
)
target_include_directories(ferrowyn_vpn_channel PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(ferrowyn_vpn_channel
  PUBLIC ferrowyn_engine ferrowyn_channel
  PRIVATE ferrowyn_common)

ferrowyn_add_test(ferrowyn_vpn_channel_tests LABEL unit
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tests/vpn_channel_handler_test.cpp"
  LIBS ferrowyn_vpn_channel ferrowyn_platform_fakes ferrowyn_test_support)

# End to end against the real mihomo stand-in and the dev server's probe endpoint. Those tools
# are added after the runner, so their folders, not their targets, decide.
if(EXISTS "${PROJECT_SOURCE_DIR}/tools/mihomo-standin/CMakeLists.txt" AND
   EXISTS "${PROJECT_SOURCE_DIR}/tools/provider-devserver/CMakeLists.txt")
  ferrowyn_add_test(ferrowyn_vpn_channel_integration_tests LABEL integration
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tests/vpn_channel_end_to_end_test.cpp"
    LIBS ferrowyn_vpn_channel ferrowyn_platform_fakes ferrowyn_test_support
         provider_devserver_testing provider_devserver_core)
  add_dependencies(ferrowyn_vpn_channel_integration_tests mihomo)
  target_compile_definitions(ferrowyn_vpn_channel_integration_tests PRIVATE
    MIHOMO_STANDIN_PATH="$<TARGET_FILE:mihomo>")
endif()
