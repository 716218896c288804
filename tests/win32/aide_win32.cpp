// Helper run by the tests in a fresh process.
//   aide_win32 charger NOM   prints what essai_valeur() of NOM answers;
//                            exit 3 when NOM cannot be loaded, 4 without entry
//   aide_win32 ignores       SIGHUP and SIGINT ignored at start stay ignored,
//                            SIGTERM still closes the window; exit 0 if so
#include <windows.h>

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace {

LRESULT procedure(HWND f, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(f, m, w, l); }

int charger(const char* nom) {
  HMODULE m = LoadLibraryA(nom);
  if (m == nullptr) return 3;
  FARPROC p = GetProcAddress(m, "essai_valeur");
  if (p == nullptr) return 4;
  auto valeur = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(p));
  std::printf("%d\n", valeur());
  FreeLibrary(m);
  return 0;
}

int ignores() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  WNDCLASSA c{};
  c.lpfnWndProc = procedure;
  c.lpszClassName = "aide";
  RegisterClassA(&c);
  HWND f = CreateWindowExA(0, "aide", "aide", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (f == nullptr) return 10;
  MSG m;
  raise(SIGHUP);
  raise(SIGINT);
  if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return 11;
  raise(SIGTERM);
  if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) || m.message != WM_CLOSE || m.hwnd != f)
    return 12;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "charger") == 0) return charger(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "ignores") == 0) return ignores();
  std::fprintf(stderr, "usage: aide_win32 charger NOM | ignores\n");
  return 2;
}
