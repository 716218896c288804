// systeme.h on POSIX.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "systeme.h"

extern char** environ;

namespace console::systeme {

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

// n counts the bytes of the link, which readlink leaves without a closing zero; argv0 serves when
// the link can't be read.
std::string dossier_programme(const std::string& argv0) {
  char lien[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", lien, sizeof lien - 1);
  std::string c = n > 0 ? std::string(lien, static_cast<size_t>(n)) : argv0;
  size_t barre = c.rfind('/');
  return barre == std::string::npos ? std::string(".") : c.substr(0, barre);
}

std::string pilote_a_cote(const std::string& dossier) { return dossier + "/acquisition"; }

bool terminal(int flux) { return isatty(flux) != 0; }

void preparer_flux() {}

int lire_ligne_console(std::string*) { return -1; }
bool a_l_invite() { return false; }
void abandonner_ligne() {}

std::filesystem::path chemin(const std::string& utf8) { return utf8; }

std::FILE* ouvrir(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

// mkstemp creates the file and writes the name it chose over the X's, in modele itself. The
// descriptor is closed but the empty file stays, for the caller to remove. An empty TMPDIR counts
// as unset.
std::optional<std::string> fichier_temporaire() {
  const char* dossier = std::getenv("TMPDIR");
  std::string modele = std::string(dossier && *dossier ? dossier : "/tmp") + "/console_XXXXXX";
  int fd = mkstemp(modele.data());
  if (fd < 0) return std::nullopt;
  close(fd);
  return modele;
}

// Runs a program by its path, with no search in PATH, and waits for its end. Its input and output
// are /dev/null; `erreurs` is opened without O_CREAT, so that file must exist beforehand, as one
// from fichier_temporaire does.
std::optional<int> executer(const std::string& programme, const std::vector<std::string>& arguments,
                            const std::string& erreurs, std::string* pourquoi) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, erreurs.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> tous{programme};
  tous.insert(tous.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `tous`, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& a : tous) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int r = posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number rather than setting errno.
  if (r != 0) {
    *pourquoi = std::strerror(r);
    return std::nullopt;
  }
  int brut = 0;
  while (waitpid(pid, &brut, 0) < 0 && errno == EINTR) {}
  // An exit status of 3 comes back as 3, an end by signal 9 as 137.
  return WIFEXITED(brut) ? WEXITSTATUS(brut) : 128 + (WIFSIGNALED(brut) ? WTERMSIG(brut) : 0);
}

}  // namespace console::systeme
