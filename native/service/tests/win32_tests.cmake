# Service tests against the Win32 backend (included by CMakeLists.txt), run under Wine.
