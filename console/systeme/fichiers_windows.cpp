// fichiers_systeme.h on Windows: the wide calls (_wopen, _commit,
// MoveFileExW, CreateProcessW).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <vector>

#include "fichiers_systeme.h"
#include "hote.h"

namespace fs = std::filesystem;

namespace console::systeme {
namespace {

// What a Windows error means, as the errno the French texts are keyed on.
int numero_windows(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

}  // namespace

fs::path chemin(const std::string& nom) { return fs::path(hote::en_large(nom)); }

std::string texte_chemin(const fs::path& p) { return hote::en_utf8(p.wstring()); }

bool separateur_de_dossier(char c) { return c == '/' || c == '\\'; }

std::FILE* creer_exclusif(const fs::path& p, int, int* numero, const char* ouverture) {
  int fd = _wopen(p.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *numero = errno;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, ouverture);
  if (!f) {
    *numero = errno;
    _close(fd);
    _wremove(p.c_str());
  }
  return f;
}

bool vers_le_disque(std::FILE* f, int* numero) {
  if (_commit(_fileno(f)) != 0) {
    *numero = errno;
    return false;
  }
  return true;
}

bool remplacer(const fs::path& neuf, const fs::path& cible, int* numero) {
  // A file just closed may be held a moment longer (an indexer, an
  // antivirus): a few tries before the spreadsheet is blamed.
  for (int essai = 0;; ++essai) {
    if (MoveFileExW(neuf.c_str(), cible.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD e = GetLastError();
    if ((e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED && e != ERROR_LOCK_VIOLATION) ||
        essai == 20) {
      *numero = numero_windows(e);
      return false;
    }
    Sleep(50);
  }
}

void retirer(const fs::path& p) { _wremove(p.c_str()); }

bool inscriptible(const fs::path& p, int* mode, int* numero) {
  *mode = -1;
  DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
    *numero = EACCES;
    return false;
  }
  return true;
}

std::optional<int> lancer_vers(const std::string& programme, const std::string& argument,
                               std::FILE* sortie, std::FILE* erreurs, int* numero) {
  // Copies for the child alone: the console's own handles stay out of
  // any other program it starts.
  std::vector<HANDLE> copies;
  auto poignee = [&](std::FILE* f) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    HANDLE copie = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copie, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
      copies.push_back(copie);
    return copie;
  };
  SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE vide = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &heritable,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = vide;
  si.hStdOutput = poignee(sortie);
  si.hStdError = poignee(erreurs);
  std::wstring ligne = hote::ligne_de_commande({programme, argument});
  PROCESS_INFORMATION pi{};
  const BOOL lance = CreateProcessW(chemin(programme).c_str(), ligne.data(), nullptr, nullptr, TRUE,
                                    CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  const DWORD erreur = GetLastError();
  if (vide != INVALID_HANDLE_VALUE) CloseHandle(vide);
  for (HANDLE h : copies) CloseHandle(h);
  if (!lance) {
    *numero = numero_windows(erreur);
    return std::nullopt;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD statut = 1;
  GetExitCodeProcess(pi.hProcess, &statut);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(statut);
}

const char separateur_path = ';';
const char* const suffixe_programme = ".exe";
const char* const path_par_defaut = "";

bool executable(const std::string& candidat) {
  std::error_code ec;
  return fs::is_regular_file(candidat, ec);
}

namespace {

// The prefix of a path that Windows passes on without translating it
// (\\?\, \??\) or to its device namespace (\\.\); 0 for none.
enum class sorte_prefixe { aucun, litteral, peripherique };

sorte_prefixe prefixe_de(std::wstring_view c) {
  if (c.size() < 4) return sorte_prefixe::aucun;
  const auto separateur = [](wchar_t x) { return x == L'\\' || x == L'/'; };
  if (separateur(c[0]) && separateur(c[1]) && c[2] == L'?' && separateur(c[3]))
    return sorte_prefixe::litteral;
  if (c[0] == L'\\' && c[1] == L'?' && c[2] == L'?' && c[3] == L'\\') return sorte_prefixe::litteral;
  if (separateur(c[0]) && separateur(c[1]) && c[2] == L'.' && separateur(c[3]))
    return sorte_prefixe::peripherique;
  return sorte_prefixe::aucun;
}

bool lettre_de_lecteur(std::wstring_view c) {
  return c.size() >= 3 && ((c[0] >= L'A' && c[0] <= L'Z') || (c[0] >= L'a' && c[0] <= L'z')) &&
         c[1] == L':' && (c[2] == L'\\' || c[2] == L'/');
}

bool unc(std::wstring_view c) {
  return c.size() >= 4 && (c[0] == L'U' || c[0] == L'u') && (c[1] == L'N' || c[1] == L'n') &&
         (c[2] == L'C' || c[2] == L'c') && (c[3] == L'\\' || c[3] == L'/');
}

// A name Windows keeps for a device in every folder: what comes before its
// first dot, blanks and dots at the end left out, without case.
bool nom_reserve(std::wstring_view nom) {
  nom = nom.substr(0, nom.find(L'.'));
  while (!nom.empty() && (nom.back() == L' ' || nom.back() == L'.')) nom.remove_suffix(1);
  std::wstring m(nom);
  for (wchar_t& x : m) x = (x >= L'a' && x <= L'z') ? static_cast<wchar_t>(x - L'a' + L'A') : x;
  for (const wchar_t* r : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (m == r) return true;
  return m.size() == 4 && (m.compare(0, 3, L"COM") == 0 || m.compare(0, 3, L"LPT") == 0) &&
         m[3] >= L'1' && m[3] <= L'9';
}

// Whether the system takes paths beyond MAX_PATH for a program that says
// it can (console.manifest): Windows 10 from 1607, with the system's
// setting on. Looked up, not imported: older systems lack the call.
bool chemins_longs_actives() {
  HMODULE nt = GetModuleHandleW(L"ntdll.dll");
  if (!nt) return false;
  using question_t = BOOLEAN(WINAPI*)();
  FARPROC f = GetProcAddress(nt, "RtlAreLongPathsEnabled");
  if (!f) return false;
  return reinterpret_cast<question_t>(reinterpret_cast<void (*)()>(f))() != 0;
}

}  // namespace

bool chemin_prefixe(const std::string& utf8) {
  const std::wstring c = hote::en_large(utf8);
  const sorte_prefixe p = prefixe_de(c);
  if (p == sorte_prefixe::aucun) return false;
  const std::wstring_view reste = std::wstring_view(c).substr(4);
  return lettre_de_lecteur(reste) || (p == sorte_prefixe::litteral && unc(reste));
}

std::optional<std::string> refus_chemin(const std::string& utf8) {
  const std::wstring c = hote::en_large(utf8);
  if (c.empty()) return std::nullopt;
  const sorte_prefixe p = prefixe_de(c);
  if (p != sorte_prefixe::aucun && !chemin_prefixe(utf8))
    return std::string("chemin d'un peripherique ou d'un volume de Windows, pas d'un fichier");
  // Each part of the path, the prefix, the drive and UNC\ left out.
  std::wstring_view reste(c);
  if (p != sorte_prefixe::aucun) reste.remove_prefix(4);
  if (lettre_de_lecteur(reste)) reste.remove_prefix(2);
  else if (p == sorte_prefixe::litteral && unc(reste)) reste.remove_prefix(3);
  while (!reste.empty()) {
    const std::size_t fin = p == sorte_prefixe::litteral ? reste.find(L'\\') : reste.find_first_of(L"\\/");
    const std::wstring_view partie = reste.substr(0, fin);
    if (nom_reserve(partie)) return "nom reserve par Windows : " + hote::en_utf8(std::wstring(partie));
    if (partie.size() > 255)
      return std::string("un nom de plus de 255 caracteres, plus que Windows n'en prend");
    if (fin == std::wstring_view::npos) break;
    reste.remove_prefix(fin + 1);
  }
  // The whole path as Windows will take it: absolute, in UTF-16.
  std::size_t longueur = c.size();
  if (p == sorte_prefixe::aucun) {
    const DWORD n = GetFullPathNameW(c.c_str(), 0, nullptr, nullptr);
    if (n > 0) longueur = n - 1;
  }
  const bool longs = p == sorte_prefixe::litteral || chemins_longs_actives();
  const std::size_t maximum = longs ? 32767 : MAX_PATH - 1;
  if (longueur > maximum)
    return "chemin de " + std::to_string(longueur) + " caracteres, plus que les " +
           std::to_string(maximum) + " que Windows prend ici" +
           (longs ? std::string() : std::string(" (chemins longs non actives dans le systeme)"));
  return std::nullopt;
}

}  // namespace console::systeme
