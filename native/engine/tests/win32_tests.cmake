# The system proxy's apply and restore on the real registry, with the same fault table.
ferrowyn_add_test(ferrowyn_engine_registry_proxy_tests LABEL integration
  SOURCES system_proxy_test.cpp proxy_test_store_system.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)
target_compile_definitions(ferrowyn_engine_registry_proxy_tests PRIVATE
  FERROWYN_ENGINE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
