// The one executable: desktop program, main computer or cloud server, chosen at start.
#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

#ifdef __linux__
#include <malloc.h>
#endif

#include "app/app.h"
#include "core/settings.h"

#ifdef _WIN32
// The Windows programs are window programs, so a double click opens no console. Started from a
// console (serve, admin), they write to that one, unless their output already goes elsewhere.
static void useParentConsole() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  SetConsoleOutputCP(CP_UTF8);
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}
#endif

#ifdef __linux__
// glibc raises its thresholds each time a large block is freed, until each thread's heap keeps
// up to 64 MB it no longer uses. With a list of tens of megabytes passing through every worker,
// a server would idle at several times its data; fixed thresholds give freed memory back.
static void returnFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  useParentConsole();
#endif
#ifdef __linux__
  returnFreedMemory();
#endif
  kr::installSettings(kr::settingsFromEnvironment());
  kr::App app;
  return app.run({argv + 1, argv + argc});
}
