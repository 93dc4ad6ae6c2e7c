# The one place that picks the operating-system backend. Every module names its backend files
# after it (`<name>_${FERROWYN_PLATFORM}.cpp`, `${FERROWYN_PLATFORM}/...`), so a backend is a set
# of added files and no shared source tests the platform.
if(WIN32)
  set(FERROWYN_PLATFORM win32)
  # The UI application and the runner's window need Qt, which the Windows toolchain here lacks.
  set(FERROWYN_PLATFORM_MODULES native/platform native/channel native/engine native/service)
else()
  set(FERROWYN_PLATFORM linux)
  set(FERROWYN_PLATFORM_MODULES
    native/platform native/channel native/engine native/embedding native/runner native/service
    tools/mihomo-standin tools/provider-devserver ui bench tests/e2e)
endif()
