// libOSMesa holds a few hundred bytes of its context set-up until the
// process ends. Those leaks, and only those inside libOSMesa, are not
// reported by the sanitizer run. The sanitizer runtime looks the hook up
// from its shared library, so it must be exported.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
