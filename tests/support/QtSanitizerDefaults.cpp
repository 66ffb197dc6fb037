// Sanitizer defaults of the test programs that start the toolkit. Faults of prebuilt
// system libraries are not this code's and would fail every such test in a sanitizer build:
// the font configuration library keeps a cache it never frees, and the web engine deletes
// one of its own objects through a base of another size and leaves some of its own objects
// at exit, as does the message bus library it starts. Everything else stays checked.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
