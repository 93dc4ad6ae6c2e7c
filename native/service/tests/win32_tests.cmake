# Service tests against the Win32 backend (included by CMakeLists.txt), run under Wine.
ferrowyn_add_test(service_image_path_tests LABEL unit
  SOURCES same_image_path_win32_test.cpp
  LIBS ferrowyn_service_core)
