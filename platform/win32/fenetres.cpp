// Windows, their classes and the message queues, on POSIX. Nothing is drawn:
// a window is a record with a class, a title, a procedure and a state
// (visible, minimised), and its messages go through its thread's queue.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "signaux_win32.h"

namespace {

// Windows refuses to post more than this many messages to one queue.
constexpr size_t MAX_MESSAGES_FILE = 10000;
constexpr uintptr_t PREMIER_ATOME = 0xC000;

struct file_messages {
  std::deque<MSG> messages;  // under `verrou`
};

struct classe_fenetre {
  WNDCLASSA description;
  std::string nom;
  ATOM atome;
};

struct fenetre {
  std::string titre;
  WNDPROC procedure;
  DWORD style;
  bool visible;
  bool iconique;
  bool en_destruction;
  // The queue of the thread that created the window: messages posted to the
  // window from any thread are read there, as on Windows.
  std::shared_ptr<file_messages> file;
};

std::mutex verrou;
std::map<std::string, classe_fenetre> classes;  // key: name in lower case
std::map<uintptr_t, fenetre> fenetres;          // key: the handle's value
uintptr_t prochain_numero = 1;
uintptr_t prochain_atome = PREMIER_ATOME;

std::shared_ptr<file_messages>& file_du_fil() {
  thread_local std::shared_ptr<file_messages> file = std::make_shared<file_messages>();
  return file;
}

HWND poignee(uintptr_t numero) { return reinterpret_cast<HWND>(numero); }
uintptr_t numero(HWND f) { return reinterpret_cast<uintptr_t>(f); }

std::string minuscules(const char* s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return r;
}

// A class is named by a string or, as MAKEINTATOM gives it, by its atom.
bool est_atome(LPCSTR nom) { return reinterpret_cast<uintptr_t>(nom) < 0x10000; }

classe_fenetre* trouver_classe(LPCSTR nom) {
  if (nom == nullptr) return nullptr;
  if (est_atome(nom)) {
    auto atome = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nom));
    for (auto& [cle, c] : classes)
      if (c.atome == atome) return &c;
    return nullptr;
  }
  auto it = classes.find(minuscules(nom));
  return it == classes.end() ? nullptr : &it->second;
}

fenetre* trouver(HWND f) {
  auto it = fenetres.find(numero(f));
  return it == fenetres.end() ? nullptr : &it->second;
}

// The procedure of a live window, read under the lock; it is then called
// without the lock, since procedures call back into these functions.
WNDPROC procedure_de(HWND f) {
  std::lock_guard<std::mutex> garde(verrou);
  fenetre* w = trouver(f);
  return w ? w->procedure : nullptr;
}

DWORD instant_ms() {
  static const auto debut = std::chrono::steady_clock::now();
  auto ecoule = std::chrono::steady_clock::now() - debut;
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(ecoule).count());
}

bool poster(HWND f, UINT message, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> garde(verrou);
  std::shared_ptr<file_messages> file;
  if (f == nullptr) {
    file = file_du_fil();  // a message for the thread itself
  } else {
    fenetre* w_ = trouver(f);
    if (w_ == nullptr) return false;
    file = w_->file;
  }
  if (file->messages.size() >= MAX_MESSAGES_FILE) return false;
  file->messages.push_back(MSG{f, message, w, l, instant_ms()});
  return true;
}

// A termination signal recorded by the handler becomes WM_CLOSE for the
// program's window: the oldest one still alive.
void convertir_signal() {
  if (!win32_signaux::signal_en_attente()) return;
  HWND cible = nullptr;
  {
    std::lock_guard<std::mutex> garde(verrou);
    if (!fenetres.empty()) cible = poignee(fenetres.begin()->first);
  }
  if (cible) poster(cible, WM_CLOSE, 0, 0);
}

bool retenu(const MSG& m, HWND f, UINT premier, UINT dernier) {
  if (f == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd != nullptr) return false;
  } else if (f != nullptr && m.hwnd != f) {
    return false;
  }
  if (premier == 0 && dernier == 0) return true;
  return m.message >= premier && m.message <= dernier;
}

}  // namespace

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* description) {
  if (description == nullptr || description->lpfnWndProc == nullptr ||
      description->lpszClassName == nullptr || est_atome(description->lpszClassName) ||
      description->lpszClassName[0] == '\0')
    return 0;
  std::lock_guard<std::mutex> garde(verrou);
  std::string cle = minuscules(description->lpszClassName);
  if (classes.count(cle) || prochain_atome > 0xFFFF) return 0;
  classe_fenetre c{*description, description->lpszClassName, static_cast<ATOM>(prochain_atome++)};
  // The caller's strings need not outlive the call.
  c.description.lpszClassName = nullptr;
  c.description.lpszMenuName = nullptr;
  ATOM atome = c.atome;
  classes.emplace(cle, std::move(c));
  return atome;
}

BOOL UnregisterClassA(LPCSTR nom, HINSTANCE) {
  std::lock_guard<std::mutex> garde(verrou);
  classe_fenetre* c = trouver_classe(nom);
  if (c == nullptr) return FALSE;
  classes.erase(minuscules(c->nom.c_str()));
  return TRUE;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR classe, LPCSTR titre, DWORD style, int x, int y,
                     int largeur, int hauteur, HWND parent, HMENU menu, HINSTANCE instance,
                     void* parametre) {
  HWND f;
  WNDPROC procedure;
  {
    std::lock_guard<std::mutex> garde(verrou);
    classe_fenetre* c = trouver_classe(classe);
    if (c == nullptr) return nullptr;
    procedure = c->description.lpfnWndProc;
    f = poignee(prochain_numero++);
    fenetres.emplace(numero(f),
                     fenetre{titre ? titre : "", procedure, style, (style & WS_VISIBLE) != 0,
                             (style & WS_MINIMIZE) != 0, false, file_du_fil()});
  }
  win32_signaux::installer();
  CREATESTRUCTA creation{parametre,
                         instance,
                         menu,
                         parent,
                         hauteur,
                         largeur,
                         y,
                         x,
                         static_cast<long>(style),
                         titre,
                         est_atome(classe) ? nullptr : classe,
                         ex_style};
  if (procedure(f, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
    DestroyWindow(f);
    return nullptr;
  }
  return f;
}

BOOL DestroyWindow(HWND f) {
  WNDPROC procedure;
  {
    std::lock_guard<std::mutex> garde(verrou);
    fenetre* w = trouver(f);
    if (w == nullptr || w->en_destruction) return FALSE;
    w->en_destruction = true;
    procedure = w->procedure;
  }
  procedure(f, WM_DESTROY, 0, 0);
  std::lock_guard<std::mutex> garde(verrou);
  auto it = fenetres.find(numero(f));
  if (it == fenetres.end()) return TRUE;
  // What was posted to the window and not yet read goes with it.
  auto& messages = it->second.file->messages;
  messages.erase(
      std::remove_if(messages.begin(), messages.end(), [f](const MSG& m) { return m.hwnd == f; }),
      messages.end());
  fenetres.erase(it);
  return TRUE;
}

BOOL ShowWindow(HWND f, int commande) {
  bool avant;
  bool restaurer = false;
  {
    std::lock_guard<std::mutex> garde(verrou);
    fenetre* w = trouver(f);
    if (w == nullptr || commande < SW_HIDE || commande > SW_FORCEMINIMIZE) return FALSE;
    avant = w->visible;
    w->visible = commande != SW_HIDE;
    switch (commande) {
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        w->iconique = true;
        break;
      case SW_SHOWNORMAL:
      case SW_SHOWMAXIMIZED:
      case SW_SHOWNOACTIVATE:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        restaurer = w->iconique;
        break;
      default:  // SW_HIDE, SW_SHOW, SW_SHOWNA keep the size
        break;
    }
  }
  // A minimised window is restored only if its procedure agrees.
  if (restaurer && SendMessageA(f, WM_QUERYOPEN, 0, 0) != 0) {
    std::lock_guard<std::mutex> garde(verrou);
    if (fenetre* w = trouver(f)) w->iconique = false;
  }
  return avant ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND f) { return IsWindow(f); }

int GetWindowTextA(HWND f, LPSTR texte, int taille) {
  if (texte == nullptr || taille <= 0) return 0;
  std::lock_guard<std::mutex> garde(verrou);
  fenetre* w = trouver(f);
  if (w == nullptr) {
    texte[0] = '\0';
    return 0;
  }
  size_t n = std::min(w->titre.size(), static_cast<size_t>(taille) - 1);
  std::memcpy(texte, w->titre.data(), n);
  texte[n] = '\0';
  return static_cast<int>(n);
}

BOOL SetWindowTextA(HWND f, LPCSTR texte) {
  std::lock_guard<std::mutex> garde(verrou);
  fenetre* w = trouver(f);
  if (w == nullptr) return FALSE;
  w->titre = texte ? texte : "";
  return TRUE;
}

BOOL IsWindow(HWND f) {
  std::lock_guard<std::mutex> garde(verrou);
  return trouver(f) ? TRUE : FALSE;
}

BOOL IsIconic(HWND f) {
  std::lock_guard<std::mutex> garde(verrou);
  fenetre* w = trouver(f);
  return w && w->iconique ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND f) {
  std::lock_guard<std::mutex> garde(verrou);
  fenetre* w = trouver(f);
  return w && w->visible ? TRUE : FALSE;
}

BOOL PeekMessageA(MSG* message, HWND f, UINT premier, UINT dernier, UINT retrait) {
  if (message == nullptr) return FALSE;
  convertir_signal();
  std::lock_guard<std::mutex> garde(verrou);
  auto& messages = file_du_fil()->messages;
  auto it = std::find_if(messages.begin(), messages.end(),
                         [&](const MSG& m) { return retenu(m, f, premier, dernier); });
  if (it == messages.end()) return FALSE;
  *message = *it;
  if (retrait & PM_REMOVE) messages.erase(it);
  return TRUE;
}

// No keyboard here, hence no character messages to make.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  WNDPROC procedure = procedure_de(message->hwnd);
  if (procedure == nullptr) return 0;
  return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND f, UINT message, WPARAM w, LPARAM l) {
  return poster(f, message, w, l) ? TRUE : FALSE;
}

// Called in the caller's thread, whichever thread owns the window.
LRESULT SendMessageA(HWND f, UINT message, WPARAM w, LPARAM l) {
  WNDPROC procedure = procedure_de(f);
  if (procedure == nullptr) return 0;
  return procedure(f, message, w, l);
}

LRESULT DefWindowProcA(HWND f, UINT message, WPARAM, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(f);
      return 0;
    case WM_QUERYOPEN:
      return TRUE;
    case WM_SETTEXT:
      return SetWindowTextA(f, reinterpret_cast<LPCSTR>(l));
    default:
      return 0;
  }
}

}  // extern "C"
