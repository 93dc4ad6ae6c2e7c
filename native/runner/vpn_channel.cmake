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
  LIBS ferrowyn_vpn_channel ferrowyn_platform_fakes)
