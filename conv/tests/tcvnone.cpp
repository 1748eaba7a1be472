// A library under a module's name that exports no module routine.
extern "C" __attribute__((visibility("default"))) int TCVNONE_VERSION() { return 1; }
