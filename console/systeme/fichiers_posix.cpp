// fichiers_systeme.h on POSIX: open(O_EXCL), fsync, rename, posix_spawn.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "fichiers_systeme.h"

extern char** environ;

namespace fs = std::filesystem;

namespace console::systeme {

fs::path chemin(const std::string& nom) { return fs::path(nom); }

std::string texte_chemin(const fs::path& p) { return p.string(); }

bool separateur_de_dossier(char c) { return c == '/'; }

std::FILE* creer_exclusif(const fs::path& p, int mode, int* numero, const char* ouverture) {
  // O_EXCL makes the call fail with EEXIST when the name is already taken, even by a dangling
  // symbolic link, so no existing file is ever opened or truncated here. O_CLOEXEC keeps the
  // descriptor out of programs started while the file is open.
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *numero = errno;
    return nullptr;
  }
  // The umask trims the 0666 given to open but not fchmod, so a replaced file's permissions carry
  // over whole: 0664 stays 0664 under a umask of 022. With -1 the umask alone decides.
  if (mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode & 07777));
  std::FILE* f = ::fdopen(fd, ouverture);
  if (!f) {
    *numero = errno;
    ::close(fd);
    ::unlink(p.c_str());
  }
  return f;
}

bool vers_le_disque(std::FILE* f, int* numero) {
  // A file system that cannot sync (a pipe's, a read-only one) has nothing
  // to lose at a power cut.
  if (::fsync(::fileno(f)) != 0 && errno != EINVAL && errno != EROFS) {
    *numero = errno;
    return false;
  }
  return true;
}

bool remplacer(const fs::path& neuf, const fs::path& cible, int* numero) {
  // Both names must be on one file system, otherwise rename fails with EXDEV. On failure `neuf` is
  // still there, and its removal is left to the caller.
  if (::rename(neuf.c_str(), cible.c_str()) == 0) return true;
  *numero = errno;
  return false;
}

void retirer(const fs::path& p) { ::unlink(p.c_str()); }

bool inscriptible(const fs::path& p, int* mode, int* numero) {
  struct stat s {};
  *mode = ::stat(p.c_str(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
  if (::access(p.c_str(), W_OK) != 0) {
    *numero = errno;
    return false;
  }
  return true;
}

std::optional<int> lancer_vers(const std::string& programme, const std::string& argument,
                               std::FILE* sortie, std::FILE* erreurs, int* numero) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies dup2 makes do not inherit close-on-exec, so a stream from creer_exclusif still
  // reaches the child as 1 or 2.
  posix_spawn_file_actions_adddup2(&actions, ::fileno(sortie), 1);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(erreurs), 2);
  std::string argv0 = programme, argv1 = argument;
  char* argv[] = {argv0.data(), argv1.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, and takes the path as given,
  // with no search in PATH.
  const int r = posix_spawn(&pid, argv0.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    *numero = r;
    return std::nullopt;
  }
  int brut = 0;
  while (waitpid(pid, &brut, 0) < 0 && errno == EINTR) {}
  // The shell's convention: exit(3) gives 3, an end by SIGKILL (9) gives 137.
  return WIFEXITED(brut) ? WEXITSTATUS(brut) : 128 + (WIFSIGNALED(brut) ? WTERMSIG(brut) : 0);
}

const char separateur_path = ':';
const char* const suffixe_programme = "";
const char* const path_par_defaut = "/usr/local/bin:/usr/bin:/bin";

bool executable(const std::string& candidat) {
  struct stat s {};
  // A folder also passes X_OK, where it means the right to traverse, hence the test for a regular
  // file.
  return stat(candidat.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
         access(candidat.c_str(), X_OK) == 0;
}

std::optional<std::string> refus_chemin(const std::string&) { return std::nullopt; }

bool chemin_prefixe(const std::string&) { return false; }

}  // namespace console::systeme
