# The Linux backend: stand-ins of our own for the Windows facilities (ARCHITECTURE.md 4.3).
target_sources(ferrowyn_platform PRIVATE
  linux/clock_linux.cpp
  linux/durable_file_linux.cpp
  linux/https_client_linux.cpp
  linux/https_get_protocol_linux.cpp
  linux/job_linux.cpp
  linux/known_folders_linux.cpp
  linux/launcher_thread_linux.cpp
  linux/local_network_linux.cpp
  linux/netlink_route_linux.cpp
  linux/pipe_client_linux.cpp
  linux/proc_net_tcp_linux.cpp
  linux/process_env_linux.cpp
  linux/process_launcher_linux.cpp
  linux/process_linux.cpp
  linux/secure_random_linux.cpp
  linux/shared_library_linux.cpp
  linux/status_pipe_linux.cpp
  linux/unix_socket_linux.cpp
  linux/user_settings_store_linux.cpp
  linux/win_errors_linux.cpp
  # service registry, service host, pipe server, secure folders
  linux/pipe_server_linux.cpp
  linux/secure_dir_linux.cpp
  linux/service_dispatcher_linux.cpp
  linux/service_registry_files_linux.cpp
  linux/service_registry_linux.cpp
  # named mutex and events of the user's session, unnamed events, the wait on several objects
  linux/event_linux.cpp
  linux/named_event_linux.cpp
  linux/named_mutex_linux.cpp
  linux/named_objects_linux.cpp
  linux/wait_any_linux.cpp
)
# Each HTTPS request runs in this helper program, the only one that links libcurl: the TLS
# libraries below it never stay in the runner's or the service's process. It sits beside them.
find_package(CURL REQUIRED)
add_executable(ferrowyn_https_get
  linux/https_get_main_linux.cpp
  linux/curl_https_get_linux.cpp
  linux/curl_errors_linux.cpp
  linux/https_get_protocol_linux.cpp)
target_include_directories(ferrowyn_https_get PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(ferrowyn_https_get PRIVATE CURL::libcurl ferrowyn_common)
add_dependencies(ferrowyn_platform ferrowyn_https_get)
target_link_libraries(ferrowyn_platform PUBLIC ${CMAKE_DL_LIBS})
