#include "ecriture.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "systeme.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "hote.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace console {
namespace {

// ---- The system's side: each call in its POSIX and its Windows form. ----

// Names typed at the console are UTF-8; Windows paths are wide, converted
// as every other wide-character call of the console converts (hote.h).
fs::path chemin(const std::string& nom) {
#if defined(_WIN32)
  return fs::path(hote::en_large(nom));
#else
  return fs::path(nom);
#endif
}

std::string texte_chemin(const fs::path& p) {
#if defined(_WIN32)
  return hote::en_utf8(p.wstring());
#else
  return p.string();
#endif
}

#if defined(_WIN32)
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
#endif

// Creates `p`, which must not exist, for writing; mode: the permissions of
// the file it will replace (POSIX), or -1 for a new file's. errno-style
// number on failure.
std::FILE* creer_exclusif(const fs::path& p, int mode, int* numero, const char* ouverture) {
#if defined(_WIN32)
  (void)mode;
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
#else
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *numero = errno;
    return nullptr;
  }
  if (mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode & 07777));
  std::FILE* f = ::fdopen(fd, ouverture);
  if (!f) {
    *numero = errno;
    ::close(fd);
    ::unlink(p.c_str());
  }
  return f;
#endif
}

// A new file in `dossier` under a name of the console's own
// (.console-XXXXXXXXXXXX.tmp), never one that exists.
std::FILE* creer_dans(const fs::path& dossier, int mode, fs::path* p, int* numero,
                      const char* ouverture = "wb") {
  std::random_device alea;
  std::mt19937_64 g((static_cast<uint64_t>(alea()) << 32) ^ alea());
  for (int essai = 0; essai < 100; ++essai) {
    char nom[32];
    std::snprintf(nom, sizeof nom, ".console-%012llx.tmp",
                  static_cast<unsigned long long>(g() & 0xffffffffffffULL));
    *p = dossier / nom;
    if (std::FILE* f = creer_exclusif(*p, mode, numero, ouverture)) return f;
    if (*numero != EEXIST) break;
  }
  return nullptr;
}

// Writes what the stream holds down to the disk: the rename that follows
// must not put an empty file in place after a power cut.
bool synchroniser(std::FILE* f, int* numero) {
  if (std::fflush(f) != 0) {
    *numero = errno;
    return false;
  }
#if defined(_WIN32)
  if (_commit(_fileno(f)) != 0) {
#else
  if (::fsync(::fileno(f)) != 0 && errno != EINVAL && errno != EROFS) {
#endif
    *numero = errno;
    return false;
  }
  return true;
}

// Puts `neuf` in place of `cible` in one step (over a regular file, or
// where nothing stands).
bool remplacer(const fs::path& neuf, const fs::path& cible, int* numero) {
#if defined(_WIN32)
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
#else
  if (::rename(neuf.c_str(), cible.c_str()) == 0) return true;
  *numero = errno;
  return false;
#endif
}

void retirer(const fs::path& p) {
#if defined(_WIN32)
  _wremove(p.c_str());
#else
  ::unlink(p.c_str());
#endif
}

// The permissions of the regular file `p`, and whether this user may write
// it: a file made read-only is not replaced behind its owner's back.
bool inscriptible(const fs::path& p, int* mode, int* numero) {
#if defined(_WIN32)
  *mode = -1;
  DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
    *numero = EACCES;
    return false;
  }
  return true;
#else
  struct stat s {};
  *mode = ::stat(p.c_str(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
  if (::access(p.c_str(), W_OK) != 0) {
    *numero = errno;
    return false;
  }
  return true;
#endif
}

// ---- The rule, on top of those calls. ----

std::string texte_code(const std::error_code& ec) {
  const std::error_condition c = ec.default_error_condition();
  if (c.category() == std::generic_category()) return texte_erreur_systeme(c.value());
  return texte_erreur_systeme(EIO);
}

}  // namespace

std::string texte_erreur_systeme(int numero) {
  switch (numero) {
    case ENOENT:
      return "le dossier n'existe pas";
    case EACCES:
    case EPERM:
      return "permission refusee";
    case EROFS:
      return "systeme de fichiers en lecture seule";
    case ENOSPC:
      return "plus de place sur le disque";
#ifdef EDQUOT
    case EDQUOT:
      return "quota de disque depasse";
#endif
    case ENAMETOOLONG:
      return "nom trop long";
    case ENOTDIR:
      return "un element du chemin n'est pas un dossier";
    case EISDIR:
      return "c'est un dossier";
    case ELOOP:
      return "trop de liens symboliques";
    case EFBIG:
      return "fichier trop grand";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case EEXIST:
      return "un fichier de ce nom existe deja";
    case EINVAL:
      return "nom invalide pour ce systeme";
    case EBUSY:
      return "le fichier est ouvert dans un autre programme (un tableur ?) : le fermer et "
             "recommencer";
    case EIO:
      return "erreur d'entree-sortie du disque";
    default:
      return "erreur du systeme numero " + std::to_string(numero);
  }
}

std::optional<std::string> nom_refuse(const std::string& nom) {
  if (nom.empty()) return "nom de fichier vide";
  for (unsigned char c : nom)
    if (c < 0x20 || c == 0x7f)
      return "nom de fichier refuse : il contient un caractere de controle (code " +
             std::to_string(c) + ")";
  const char fin = nom.back();
  if (fin == '/'
#if defined(_WIN32)
      || fin == '\\'
#endif
  )
    return "nom de fichier refuse : il finit par un separateur de dossier";
  return std::nullopt;
}

fichier_neuf::~fichier_neuf() { abandonner(); }

void fichier_neuf::abandonner() {
  if (flux_) std::fclose(flux_);
  flux_ = nullptr;
  if (!temporaire_.empty()) retirer(chemin(temporaire_));
  temporaire_.clear();
}

bool fichier_neuf::ouvrir(const std::string& nom, std::string* erreur) {
  abandonner();
  auto refus = [&](const std::string& pourquoi) {
    if (erreur) *erreur = pourquoi;
    return false;
  };
  if (auto pourquoi = nom_refuse(nom)) return refus(*pourquoi);
  if (auto pourquoi = systeme::refus_chemin(nom)) return refus(*pourquoi);
  std::error_code ec;
  const fs::path donne = chemin(nom);
  fs::path absolu = fs::absolute(donne, ec);
  // A Windows path with its \\?\ (or \??\, \\.\) prefix is absolute as
  // typed, and the library's absolute() would put the current drive before
  // it: given back as typed.
  absolu_ = systeme::chemin_prefixe(nom) ? nom : texte_chemin(ec ? donne : absolu.lexically_normal());

  // A link is followed, as opening the name would: its target is what is
  // replaced, and the link stays.
  fs::path p = donne;
  for (int sauts = 0;; ++sauts) {
    const fs::file_status s = fs::symlink_status(p, ec);
    if (ec || !fs::is_symlink(s)) break;
    if (sauts == 40) return refus(texte_erreur_systeme(ELOOP));
    fs::path vers = fs::read_symlink(p, ec);
    if (ec) return refus(texte_code(ec));
    p = vers.is_absolute() ? vers : p.parent_path() / vers;
  }
  if (p.filename().empty() || p.filename() == "." || p.filename() == "..")
    return refus(texte_erreur_systeme(EISDIR));

  int mode = -1;
  const fs::file_status s = fs::status(p, ec);
  if (ec && s.type() != fs::file_type::not_found) return refus(texte_code(ec));
  switch (s.type()) {
    case fs::file_type::not_found:
      break;
    case fs::file_type::regular: {
      int numero = 0;
      if (!inscriptible(p, &mode, &numero))
        return refus(texte_erreur_systeme(numero) + " (fichier protege en ecriture)");
      break;
    }
    case fs::file_type::directory:
      return refus(texte_erreur_systeme(EISDIR));
    default:
      return refus("ce n'est pas un fichier ordinaire (peripherique, tube ou socket)");
  }

  // Beside the target, so that putting it in place is a rename within one
  // file system; a short name, so that a long target name still fits.
  const fs::path dossier = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  int numero = 0;
  fs::path neuf;
  flux_ = creer_dans(dossier, mode, &neuf, &numero);
  if (!flux_) {
    if (numero == ENOENT) return refus("le dossier " + texte_chemin(dossier) + " n'existe pas");
    return refus(texte_erreur_systeme(numero));
  }
  temporaire_ = texte_chemin(neuf);
  cible_ = texte_chemin(p);
  return true;
}

fichier_temporaire::~fichier_temporaire() {
  if (flux_) std::fclose(flux_);
  if (!nom_.empty()) retirer(chemin(nom_));
}

bool fichier_temporaire::creer(std::string* erreur) {
  std::error_code ec;
  const fs::path dossier = fs::temp_directory_path(ec);
  int numero = ENOENT;
  fs::path p;
  if (!ec) flux_ = creer_dans(dossier, -1, &p, &numero, "w+b");
  if (!flux_) {
    if (erreur) *erreur = "fichier temporaire impossible : " + texte_erreur_systeme(numero);
    return false;
  }
  nom_ = texte_chemin(p);
  return true;
}

std::optional<int> executer_vers(const std::string& programme, const std::string& argument,
                                 std::FILE* sortie, std::FILE* erreurs, std::string* pourquoi) {
  std::fflush(sortie);
  std::fflush(erreurs);
#if defined(_WIN32)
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
    const int numero = numero_windows(erreur);
    if (pourquoi)
      *pourquoi =
          numero == ENOENT ? "programme introuvable : " + programme : texte_erreur_systeme(numero);
    return std::nullopt;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD statut = 1;
  GetExitCodeProcess(pi.hProcess, &statut);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::fseek(sortie, 0, SEEK_END);
  return static_cast<int>(statut);
#else
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(sortie), 1);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(erreurs), 2);
  std::string argv0 = programme, argv1 = argument;
  char* argv[] = {argv0.data(), argv1.data(), nullptr};
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv0.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    if (pourquoi)
      *pourquoi = r == ENOENT ? "programme introuvable : " + programme : texte_erreur_systeme(r);
    return std::nullopt;
  }
  int brut = 0;
  while (waitpid(pid, &brut, 0) < 0 && errno == EINTR) {}
  // The child wrote through the same open file: the stream's position
  // follows it to the end.
  std::fseek(sortie, 0, SEEK_END);
  return WIFEXITED(brut) ? WEXITSTATUS(brut) : 128 + (WIFSIGNALED(brut) ? WTERMSIG(brut) : 0);
#endif
}

bool fichier_neuf::placer(std::string* erreur) {
  int numero = 0;
  bool ok = flux_ && !std::ferror(flux_) && synchroniser(flux_, &numero);
  if (flux_ && !ok && numero == 0) numero = EIO;
  if (flux_) {
    if (std::fclose(flux_) != 0 && ok) {
      ok = false;
      numero = errno;
    }
    flux_ = nullptr;
  }
  if (ok && !remplacer(chemin(temporaire_), chemin(cible_), &numero)) ok = false;
  if (ok) {
    temporaire_.clear();
    return true;
  }
  abandonner();
  if (erreur) *erreur = texte_erreur_systeme(numero ? numero : EIO);
  return false;
}

}  // namespace console
