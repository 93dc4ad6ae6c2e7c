# The engine's tests against fakes (still Linux paths in their expectations), and its files on
# the real file system with the Linux registry emulation.
ferrowyn_add_test(ferrowyn_engine_unit_tests LABEL unit
  SOURCES
    connection_profile_test.cpp
    mihomo_config_writer_test.cpp
    program_folders_test.cpp
    proxy_journal_format_test.cpp
    system_proxy_test.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)
target_compile_definitions(ferrowyn_engine_unit_tests PRIVATE
  FERROWYN_ENGINE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")

# --- TUN pipe records and client, mihomo process control, exit probe and route check ---
ferrowyn_add_test(ferrowyn_engine_process_tests LABEL unit
  SOURCES
    exit_probe_test.cpp
    mihomo_process_test.cpp
    tun_client_test.cpp
    tun_records_test.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)

ferrowyn_add_test(ferrowyn_engine_runtime_tests LABEL unit
  SOURCES
    vpn_runtime_test.cpp
    vpn_runtime_tun_test.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)


ferrowyn_add_test(ferrowyn_engine_on_disk_tests LABEL unit
  SOURCES engine_on_disk_test.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)
target_compile_definitions(ferrowyn_engine_on_disk_tests PRIVATE
  FERROWYN_ENGINE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
