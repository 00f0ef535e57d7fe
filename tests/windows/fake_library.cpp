// A library planted under a system library's name: it only notes that it
// was loaded, in the file NEMTA_FAKE_MARKS names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)self;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    const char* marks = getenv("NEMTA_FAKE_MARKS");
    FILE* f = marks ? fopen(marks, "a") : nullptr;
    if (f) {
      fputs("loaded winhttp.dll\n", f);
      fclose(f);
    }
  }
  return TRUE;
}
