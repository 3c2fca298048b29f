// libOSMesa holds a few hundred bytes of its first context's set-up (made in
// OSMesaMakeCurrent) until the process ends, however often contexts come and
// go. Those, and only allocations made inside libOSMesa, are not reported by
// the sanitizer run; everything of ours still is. The sanitizer runtime looks
// the hook up from the program's exported symbols.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
