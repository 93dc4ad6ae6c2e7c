# The Win32 backend: the real Windows facilities, UTF-16 at every call.
target_sources(ferrowyn_platform PRIVATE
  win32/adapter_list_win32.cpp
  win32/clock_win32.cpp
  win32/durable_file_win32.cpp
  win32/event_win32.cpp
  win32/ca_bundle_win32.cpp
  win32/https_client_win32.cpp
  win32/known_folders_win32.cpp
  win32/local_network_win32.cpp
  win32/named_objects_win32.cpp
  win32/pipe_client_win32.cpp
  win32/pipe_io_win32.cpp
  win32/pipe_server_win32.cpp
  win32/process_env_win32.cpp
  win32/process_launcher_win32.cpp
  win32/process_win32.cpp
  win32/secure_dir_win32.cpp
  win32/secure_random_win32.cpp
  win32/service_dispatcher_win32.cpp
  win32/service_manager_win32.cpp
  win32/shared_library_win32.cpp
  win32/user_settings_store_win32.cpp
  win32/wait_any_win32.cpp
  win32/wide_string_win32.cpp
)
# Windows 10 API level; wide-character entry points only.
target_compile_definitions(ferrowyn_platform PUBLIC
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(ferrowyn_platform PRIVATE
  advapi32 bcrypt crypt32 iphlpapi ole32 shell32 winhttp wininet ws2_32)
