// A library for the shared-library tests: one exported function.
#include "ferrowyn_test_module_export.h"

extern "C" FERROWYN_TEST_MODULE_EXPORT int FerrowynTestModuleAnswer() { return 42; }
