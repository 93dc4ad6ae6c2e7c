// A library that loads but exports no UI entry point.
extern "C" __attribute__((visibility("default"))) int FerrowynNotTheEntryPoint() { return 0; }
