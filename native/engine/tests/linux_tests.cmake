# The engine's files on the real file system with the Linux registry emulation.
ferrowyn_add_test(ferrowyn_engine_on_disk_tests LABEL unit
  SOURCES engine_on_disk_test.cpp
  LIBS ferrowyn_engine ferrowyn_platform_fakes ferrowyn_test_support)
target_compile_definitions(ferrowyn_engine_on_disk_tests PRIVATE
  FERROWYN_ENGINE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
