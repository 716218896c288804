// Modules on POSIX: the program itself and the libraries it loads, plus the
// stock icons, cursors and brushes a window class names, and the end of the
// process.
//
// A library is looked for in one place only: the folder of the running
// program. The absolute path is built here and handed to dlopen, so neither
// the current directory nor LD_LIBRARY_PATH can put another file in its place.
#include <windows.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr uintptr_t MODULE_PROGRAMME = 1;
constexpr size_t MAX_NOM_BIBLIOTHEQUE = 255;

struct module_charge {
  void* dl;
  std::string chemin;  // absolute
  long references;
};

std::mutex verrou;
std::map<uintptr_t, module_charge> modules;
uintptr_t prochain_numero = MODULE_PROGRAMME + 1;

HMODULE poignee(uintptr_t n) { return reinterpret_cast<HMODULE>(n); }
uintptr_t numero(HMODULE m) { return reinterpret_cast<uintptr_t>(m); }

// The running program's path; empty when /proc cannot tell.
std::string chemin_programme() {
  char chemin[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof chemin) return {};
  return std::string(chemin, static_cast<size_t>(n));
}

std::string apres_dernier_separateur(const std::string& chemin) {
  size_t p = chemin.find_last_of('/');
  return p == std::string::npos ? chemin : chemin.substr(p + 1);
}

bool egaux_sans_casse(const std::string& a, const std::string& b) {
  auto bas = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return bas(static_cast<unsigned char>(x)) == bas(static_cast<unsigned char>(y));
         });
}

// As on Windows: a name without extension means NAME.dll, and a trailing
// dot means "no extension, take the name as it is".
std::string nom_complet(const char* nom) {
  std::string s(nom);
  if (!s.empty() && s.back() == '.') {
    s.pop_back();
    return s;
  }
  if (s.find('.') == std::string::npos) s += ".dll";
  return s;
}

// A library name may not name a folder: only a plain file name is accepted.
bool nom_acceptable(const char* nom) {
  if (nom == nullptr || nom[0] == '\0') return false;
  size_t n = strnlen(nom, MAX_NOM_BIBLIOTHEQUE + 1);
  if (n > MAX_NOM_BIBLIOTHEQUE) return false;
  if (std::strpbrk(nom, "/\\") != nullptr) return false;
  return std::strcmp(nom, ".") != 0 && std::strcmp(nom, "..") != 0;
}

void* programme_dl() {
  static void* dl = dlopen(nullptr, RTLD_NOW);
  return dl;
}

// Copies `texte` into a buffer of `taille` characters, cut if need be and
// always terminated; returns what GetModuleFileNameA returns.
DWORD copier_borne(const std::string& texte, LPSTR tampon, DWORD taille) {
  if (tampon == nullptr || taille == 0) return 0;
  size_t n = std::min(texte.size(), static_cast<size_t>(taille) - 1);
  std::memcpy(tampon, texte.data(), n);
  tampon[n] = '\0';
  return n < texte.size() ? taille : static_cast<DWORD>(n);
}

// Stock objects are tokens: distinct, never null, never followed.
template <typename H>
H jeton(uintptr_t famille, uintptr_t n) {
  return reinterpret_cast<H>((famille << 20) | n);
}

uintptr_t ressource(LPCSTR nom) { return reinterpret_cast<uintptr_t>(nom); }

thread_local DWORD derniere_erreur = 0;

// Why dlopen refused a path, in Windows' terms: a file that is there but is
// no shared object of this process's class (a 32-bit one in a 64-bit
// process, or no ELF file at all) is ERROR_BAD_EXE_FORMAT, as Windows says
// of a 64-bit DLL in a 32-bit process; anything else is a missing module.
DWORD erreur_chargement(const std::string& chemin) {
  const int fd = open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_MOD_NOT_FOUND;
  unsigned char entete[5] = {};
  const ssize_t n = read(fd, entete, sizeof entete);
  close(fd);
  const unsigned char classe = sizeof(void*) == 8 ? 2 : 1;  // ELFCLASS64, ELFCLASS32
  const bool elf =
      n == 5 && entete[0] == 0x7f && entete[1] == 'E' && entete[2] == 'L' && entete[3] == 'F';
  return !elf || entete[4] != classe ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND;
}

}  // namespace

extern "C" {

HMODULE GetModuleHandleA(LPCSTR nom) {
  if (nom == nullptr) return poignee(MODULE_PROGRAMME);
  // A plain name matches a module's file name, whatever its case, as on
  // Windows; a path must match the whole path.
  bool par_chemin = std::strchr(nom, '/') != nullptr;
  auto correspond = [&](const std::string& s, const std::string& chemin) {
    return par_chemin ? s == chemin : egaux_sans_casse(s, apres_dernier_separateur(chemin));
  };
  // A POSIX program's file has no extension: its name is taken as it is.
  std::string programme = chemin_programme();
  if (!programme.empty() && correspond(nom, programme)) return poignee(MODULE_PROGRAMME);
  std::string s = nom_complet(nom);
  std::lock_guard<std::mutex> garde(verrou);
  for (auto& [n, m] : modules)
    if (correspond(s, m.chemin)) return poignee(n);
  return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR chemin, DWORD taille) {
  std::string texte;
  if (module == nullptr || numero(module) == MODULE_PROGRAMME) {
    texte = chemin_programme();
  } else {
    std::lock_guard<std::mutex> garde(verrou);
    auto it = modules.find(numero(module));
    if (it != modules.end()) texte = it->second.chemin;
  }
  if (texte.empty()) {
    if (chemin != nullptr && taille > 0) chemin[0] = '\0';
    return 0;
  }
  return copier_borne(texte, chemin, taille);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR nom) {
  // There are no resources in a POSIX file: only the system's icons exist.
  if (instance != nullptr) return nullptr;
  uintptr_t n = ressource(nom);
  if (n < 32512 || n > 32518) return nullptr;
  return jeton<HICON>(1, n);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR nom) {
  if (instance != nullptr) return nullptr;
  uintptr_t n = ressource(nom);
  bool systeme = (n >= 32512 && n <= 32516) || (n >= 32640 && n <= 32651);
  return systeme ? jeton<HCURSOR>(2, n) : nullptr;
}

HGDIOBJ GetStockObject(int objet) {
  // Brushes, pens and fonts 0 to 19; 9 was never given out.
  if (objet < 0 || objet > 19 || objet == 9) return nullptr;
  return jeton<HGDIOBJ>(3, static_cast<uintptr_t>(objet));
}

HMODULE LoadLibraryA(LPCSTR nom) {
  derniere_erreur = ERROR_MOD_NOT_FOUND;
  if (!nom_acceptable(nom)) return nullptr;
  std::string programme = chemin_programme();
  size_t p = programme.find_last_of('/');
  if (p == std::string::npos) return nullptr;
  std::string chemin = programme.substr(0, p + 1) + nom_complet(nom);
  if (chemin.size() >= PATH_MAX) return nullptr;
  // A path with a slash is opened as it stands: ld.so searches nothing.
  void* dl = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    derniere_erreur = erreur_chargement(chemin);
    return nullptr;
  }
  derniere_erreur = 0;
  std::lock_guard<std::mutex> garde(verrou);
  for (auto& [n, m] : modules) {
    if (m.dl == dl) {
      // Loaded already: one more reference, as on Windows, and dlopen's
      // own count goes back to one per module.
      dlclose(dl);
      ++m.references;
      return poignee(n);
    }
  }
  uintptr_t n = prochain_numero++;
  modules.emplace(n, module_charge{dl, chemin, 1});
  return poignee(n);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR nom) {
  // Entry points are looked up by name only; POSIX has no ordinals.
  if (nom == nullptr || ressource(nom) < 0x10000) return nullptr;
  void* dl = nullptr;
  if (numero(module) == MODULE_PROGRAMME) {
    dl = programme_dl();
  } else {
    std::lock_guard<std::mutex> garde(verrou);
    auto it = modules.find(numero(module));
    if (it != modules.end()) dl = it->second.dl;
  }
  if (dl == nullptr) return nullptr;
  void* adresse = dlsym(dl, nom);
  FARPROC fonction;
  static_assert(sizeof fonction == sizeof adresse);
  std::memcpy(&fonction, &adresse, sizeof fonction);
  return fonction;
}

BOOL FreeLibrary(HMODULE module) {
  if (numero(module) == MODULE_PROGRAMME) return TRUE;  // the program stays
  void* dl;
  {
    std::lock_guard<std::mutex> garde(verrou);
    auto it = modules.find(numero(module));
    if (it == modules.end()) return FALSE;
    if (--it->second.references > 0) return TRUE;
    dl = it->second.dl;
    modules.erase(it);
  }
  dlclose(dl);
  return TRUE;
}

}  // extern "C"

// ---- the process ----

extern "C" void ExitProcess(UINT code) {
  // As on Windows: the other threads end with the process, and nothing of
  // the program is torn down under them.
  std::_Exit(static_cast<int>(code));
}

extern "C" DWORD GetLastError(void) { return derniere_erreur; }
extern "C" void SetLastError(DWORD erreur) { derniere_erreur = erreur; }

// A token, never an address: the only process a program may end here is
// its own.
extern "C" HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t{-1}); }

extern "C" BOOL TerminateProcess(HANDLE processus, UINT code) {
  if (processus != GetCurrentProcess()) return FALSE;
  std::_Exit(static_cast<int>(code));
}
