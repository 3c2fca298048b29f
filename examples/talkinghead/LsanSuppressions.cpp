// libOSMesa holds a few hundred bytes of its context set-up until the
// process ends. In the sanitizer build those leaks, and only those inside
// libOSMesa, are not reported. The sanitizer runtime looks the hook up from
// the program's exported symbols.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
