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

#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013

#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_MINIMIZE 0x20000000L
#define CW_USEDEFAULT ((int)0x80000000)
#define SW_HIDE 0
#define SW_MINIMIZE 6
#define PM_REMOVE 0x0001
#define WHITE_BRUSH 0
#define MAX_PATH 260

#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(i))
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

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

extern "C" {
ATOM RegisterClassA(const WNDCLASSA*);
HWND CreateWindowExA(DWORD ex_style, LPCSTR classe, LPCSTR titre, DWORD style,
                     int x, int y, int largeur, int hauteur, HWND parent,
                     HMENU menu, HINSTANCE instance, void* parametre);
BOOL ShowWindow(HWND, int commande);
BOOL UpdateWindow(HWND);
BOOL DestroyWindow(HWND);
int GetWindowTextA(HWND, LPSTR texte, int taille);
BOOL SetWindowTextA(HWND, LPCSTR texte);
BOOL IsWindow(HWND);
BOOL IsIconic(HWND);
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
}

#endif
