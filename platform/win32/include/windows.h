// On POSIX: the Windows calls the program makes, stood in for by
// platform/win32. On Windows this folder is not on the include path and the
// system's own <windows.h> is used.
#ifndef PLATFORM_WIN32_WINDOWS_H
#define PLATFORM_WIN32_WINDOWS_H

#ifdef _WIN32
#error "the POSIX stand-in for windows.h must not be used on Windows"
#endif

#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned int UINT;
typedef unsigned long DWORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;
// Handles are opaque values, never addresses: a stale handle is recognised
// as such instead of being followed.
typedef struct fenetre_posix* HWND;
typedef struct module_posix* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct icone_posix* HICON;
typedef struct curseur_posix* HCURSOR;
typedef struct brosse_posix* HBRUSH;
typedef struct objet_posix* HGDIOBJ;
typedef struct menu_posix* HMENU;
typedef intptr_t (*FARPROC)();
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef uint16_t ATOM;

#define TRUE 1
#define FALSE 0

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_USER 0x0400

#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_VISIBLE 0x10000000L
#define WS_MINIMIZE 0x20000000L
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

#define MAX_PATH 260

#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(i))
#define MAKEINTATOM(i) ((LPSTR)(uintptr_t)(i))
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)

// Library search flags. On POSIX LoadLibraryA always looks in the program's
// folder only, so these are accepted for the Windows code path's sake.
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800

// The errors LoadLibraryA leaves for GetLastError: no such file (or one that
// does not load), or a file that is no library of this process's kind; and
// two more Windows gives, for the drivers' texts.
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_BAD_EXE_FORMAT 193L

typedef struct {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
} MSG;

// What WM_CREATE carries in its lParam.
typedef struct {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  long style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;

extern "C" {
// The program's entry point, as on Windows; on POSIX main() calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE precedente, LPSTR ligne, int commande);

ATOM RegisterClassA(const WNDCLASSA*);
BOOL UnregisterClassA(LPCSTR classe, HINSTANCE instance);
// The first window created also makes SIGTERM, SIGINT and SIGHUP stand for
// the user closing the program's window (see README.md).
HWND CreateWindowExA(DWORD ex_style, LPCSTR classe, LPCSTR titre, DWORD style, int x, int y,
                     int largeur, int hauteur, HWND parent, HMENU menu, HINSTANCE instance,
                     void* parametre);
BOOL ShowWindow(HWND, int commande);
BOOL UpdateWindow(HWND);
BOOL DestroyWindow(HWND);
int GetWindowTextA(HWND, LPSTR texte, int taille);
BOOL SetWindowTextA(HWND, LPCSTR texte);
BOOL IsWindow(HWND);
BOOL IsIconic(HWND);
BOOL IsWindowVisible(HWND);
BOOL PeekMessageA(MSG*, HWND, UINT premier, UINT dernier, UINT retrait);
BOOL TranslateMessage(const MSG*);
LRESULT DispatchMessageA(const MSG*);
BOOL PostMessageA(HWND, UINT, WPARAM, LPARAM);
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM);
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM);
HMODULE GetModuleHandleA(LPCSTR nom);
DWORD GetModuleFileNameA(HMODULE, LPSTR chemin, DWORD taille);
HICON LoadIconA(HINSTANCE, LPCSTR nom);
HCURSOR LoadCursorA(HINSTANCE, LPCSTR nom);
HGDIOBJ GetStockObject(int objet);
// Loads only from the folder that holds the running program.
HMODULE LoadLibraryA(LPCSTR nom);
FARPROC GetProcAddress(HMODULE, LPCSTR nom);
BOOL FreeLibrary(HMODULE);
// Ends the process with this status, every thread with it, at once: no
// static destructor of the program runs (see README.md).
[[noreturn]] void ExitProcess(UINT code);
// The calling thread's last error, as the calls above leave it.
DWORD GetLastError(void);
void SetLastError(DWORD erreur);
// The process itself; terminating it ends it at once with that status,
// every thread with it, nothing of the program or its libraries torn down.
HANDLE GetCurrentProcess(void);
BOOL TerminateProcess(HANDLE processus, UINT code);
}

#endif
