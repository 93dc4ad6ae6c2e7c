# Linux backend tests (included by CMakeLists.txt).
ferrowyn_add_test(platform_linux_tests LABEL unit
  SOURCES
    known_folders_linux_test.cpp
    local_network_linux_test.cpp
    process_env_linux_test.cpp
    user_settings_store_linux_test.cpp
  LIBS ferrowyn_platform ferrowyn_test_support
)

ferrowyn_add_test(platform_process_linux_test LABEL integration
  SOURCES process_linux_test.cpp
  LIBS ferrowyn_platform ferrowyn_test_support)
ferrowyn_use_process_test_helper(platform_process_linux_test)

# Contract tests the Win32 backend does not run yet.

ferrowyn_add_test(platform_proc_net_tcp_test LABEL unit
  SOURCES proc_net_tcp_test.cpp
  LIBS ferrowyn_platform)

# The HTTPS client test's server: cpp-httplib with OpenSSL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(platform_https_client_contract_test PRIVATE PkgConfig::CPP_HTTPLIB)

# The requests' helper program: what reaches the caller, and what stays out of its process.
ferrowyn_add_test(platform_https_client_linux_test LABEL integration
  SOURCES https_client_linux_test.cpp tunnel_proxy.cpp test_https_server_linux.cpp
  LIBS ferrowyn_platform ferrowyn_test_support)
target_link_libraries(platform_https_client_linux_test PRIVATE PkgConfig::CPP_HTTPLIB)

# --- service registry, service host, pipe server, the Linux secure folder ---
add_executable(service_test_helper service_test_helper.cpp)
target_link_libraries(service_test_helper PRIVATE ferrowyn_platform ferrowyn_common)

ferrowyn_add_test(platform_service_registry_contract_test LABEL integration
  SOURCES service_registry_contract_test.cpp
  LIBS ferrowyn_platform_fakes ferrowyn_test_support)
target_compile_definitions(platform_service_registry_contract_test PRIVATE
  FERROWYN_SERVICE_TEST_HELPER="$<TARGET_FILE:service_test_helper>")
add_dependencies(platform_service_registry_contract_test service_test_helper)

ferrowyn_add_test(platform_secure_dir_linux_test LABEL unit
  SOURCES secure_dir_linux_test.cpp secure_dir_probe_linux.cpp
  LIBS ferrowyn_platform ferrowyn_test_support)

ferrowyn_add_test(platform_named_objects_tests LABEL unit
  SOURCES
    named_objects_linux_test.cpp
    fake_named_objects_test.cpp
  LIBS ferrowyn_platform_fakes ferrowyn_test_support
)
