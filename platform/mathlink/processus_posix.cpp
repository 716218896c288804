// The driver program's process on POSIX: posix_spawnp, waitpid, signals.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "hote.h"
#include "processus.h"

extern char** environ;

namespace hote {

namespace {

// Statuses of the processes already reaped, so that asking twice gives the
// same answer.
std::mutex verrou_statuts;
std::map<long, int> statuts;

int statut_de(int brut) {
  if (WIFEXITED(brut)) return WEXITSTATUS(brut);
  if (WIFSIGNALED(brut)) return 128 + WTERMSIG(brut);
  return -1;
}

}  // namespace

unsigned long tache_refusee() { return 0; }

long lancer(const std::vector<std::string>& commande, int port, bool groupe_a_part) {
  std::vector<std::string> arguments = commande_du_pilote(commande, port);
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The driver gets default signal handling and an empty mask whatever the
  // host did with its own, and no standard input to compete for.
  posix_spawnattr_t attributs;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attributs) != 0) return -1;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributs);
    return -1;
  }
  sigset_t defaut, masque;
  sigemptyset(&masque);
  sigemptyset(&defaut);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaut, s);
  posix_spawnattr_setsigmask(&attributs, &masque);
  posix_spawnattr_setsigdefault(&attributs, &defaut);
  short drapeaux = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (groupe_a_part) {
    posix_spawnattr_setpgroup(&attributs, 0);
    drapeaux |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributs, drapeaux);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  pid_t pid = -1;
  int r = posix_spawnp(&pid, argv[0], &actions, &attributs, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributs);
  return r == 0 ? static_cast<long>(pid) : -1;
}

int attendre(long processus, double delai_s) {
  if (processus <= 0) return -1;
  auto fin = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double>(delai_s > 0 ? delai_s : 0));
  for (;;) {
    {
      std::lock_guard<std::mutex> garde(verrou_statuts);
      auto i = statuts.find(processus);
      if (i != statuts.end()) return i->second;
      int brut = 0;
      pid_t r = waitpid(static_cast<pid_t>(processus), &brut, WNOHANG);
      if (r == static_cast<pid_t>(processus)) {
        int s = statut_de(brut);
        statuts[processus] = s;
        return s;
      }
      if (r < 0 && errno != EINTR) return -1;  // not our child
    }
    if (delai_s >= 0 && std::chrono::steady_clock::now() >= fin) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void fermer_fenetre(long processus) {
  if (processus <= 0) return;
  std::lock_guard<std::mutex> garde(verrou_statuts);
  if (statuts.count(processus)) return;
  kill(static_cast<pid_t>(processus), SIGTERM);
}

void tuer(long processus) {
  if (processus <= 0) return;
  std::lock_guard<std::mutex> garde(verrou_statuts);
  // Never signal a process id that was reaped already: it may be reused.
  if (statuts.count(processus)) return;
  kill(static_cast<pid_t>(processus), SIGKILL);
}

}  // namespace hote
