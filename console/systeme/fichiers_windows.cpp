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

}  // namespace console::systeme
