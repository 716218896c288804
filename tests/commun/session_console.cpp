#include "session_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <iterator>

extern char** environ;

namespace session_console {
namespace {

// Monotonic seconds, so that a change of the wall clock cannot move a deadline.
double maintenant() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Turns a deadline into a poll timeout. The added 1 rounds up: with 0.0004 s left the result is 1,
// not 0, so a caller's loop does not spin through the last fraction. The one-hour cap keeps the
// conversion within an int; callers loop and ask again.
int millisecondes_jusqua(double fin) {
  double reste = fin - maintenant();
  if (reste <= 0) return 0;
  if (reste > 3600) return 3600 * 1000;
  return static_cast<int>(reste * 1000.0) + 1;
}

// The test's environment with the session's entries laid over it.
std::vector<std::string> environnement_pour(const std::vector<std::string>& ajouts) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& ajout : ajouts) {
    std::string nom = ajout.substr(0, ajout.find('='));
    // The '=' must follow the name directly: "A=1" replaces "A=0" but leaves "AB=2" alone.
    // Removing first also means that a later entry for the same name wins.
    std::erase_if(env, [&](const std::string& v) {
      return v.compare(0, nom.size(), nom) == 0 && v.size() > nom.size() && v[nom.size()] == '=';
    });
    if (ajout.find('=') != std::string::npos) env.push_back(ajout);
  }
  return env;
}

// The pointers lead into `textes`, which must stay alive and unchanged while they are used. The
// final null is the end mark that argv and envp need.
std::vector<char*> pointeurs(std::vector<std::string>& textes) {
  std::vector<char*> p;
  for (std::string& t : textes) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Setting -1 makes a second call harmless and tells the other methods that this pipe is finished.
void fermer(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is available on fd into `dans`; false at end of file.
bool lire_disponible(int fd, std::string& dans) {
  // The descriptor must be non-blocking: the loop reads until EAGAIN, and on a blocking pipe that
  // last read would hang.
  char morceau[65536];
  for (;;) {
    ssize_t n = read(fd, morceau, sizeof morceau);
    if (n > 0) {
      dans.append(morceau, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Reached at end of file, and also on a read error other than those above; both make the
    // caller close the pipe.
    return false;
  }
}

// Takes the complete lines out of `tampon`. With "a\nb" it returns "a" and leaves "b" for later,
// unless `tout` is set, when "b" is returned too and the buffer ends up empty.
std::vector<std::string> couper_lignes(std::string& tampon, bool tout) {
  std::vector<std::string> lignes;
  size_t debut = 0;
  for (size_t fin; (fin = tampon.find('\n', debut)) != std::string::npos; debut = fin + 1)
    lignes.push_back(tampon.substr(debut, fin - debut));
  tampon.erase(0, debut);
  if (tout && !tampon.empty()) {
    lignes.push_back(tampon);
    tampon.clear();
  }
  return lignes;
}

// Follows the shell's convention for signals: an end by SIGTERM (15) gives 143.
int statut_de(int brut) {
  if (WIFEXITED(brut)) return WEXITSTATUS(brut);
  if (WIFSIGNALED(brut)) return 128 + WTERMSIG(brut);
  return -1;
}

}  // namespace

std::string dossier_bin() {
  char chemin[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n <= 0) return ".";
  std::string c(chemin, static_cast<size_t>(n));
  size_t barre = c.rfind('/');
  return barre == std::string::npos ? std::string(".") : c.substr(0, barre);
}

std::optional<pilote_windows> pilote_windows_nomme() {
  const char* p = std::getenv("ACQUISITION_PILOTE");
  const std::string a = p ? p : "";
  if (a.size() <= 4 || a.compare(a.size() - 4, 4, ".exe") != 0) return std::nullopt;
  const auto blanc = a.rfind(' ');
  if (blanc == std::string::npos) return pilote_windows{a, ""};
  return pilote_windows{a.substr(blanc + 1), a.substr(0, blanc + 1)};
}

session::session(const options& opt) {
  // The clock starts before the spawn, so start-up time counts against the session's limit.
  fin_limite_ = maintenant() + opt.delai_s;
  std::vector<std::string> args{opt.console.empty() ? dossier_bin() + "/console" : opt.console};
  std::optional<std::string> pilote = opt.pilote;
  // The whole suite can drive another build of the driver (the Windows
  // program under Wine): its command line comes from ACQUISITION_PILOTE
  // when the test names none.
  if (!pilote) {
    const char* commande = std::getenv("ACQUISITION_PILOTE");
    if (commande != nullptr && *commande != '\0') pilote = commande;
  }
  if (pilote) {
    args.emplace_back("--pilote");
    args.push_back(*pilote);
  }
  args.insert(args.end(), opt.arguments.begin(), opt.arguments.end());
  std::vector<std::string> env = environnement_pour(opt.environnement);

  int tubes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (auto& t : tubes) {
    // Close-on-exec keeps the parent's pipe ends out of the console. If it inherited the write end
    // of its own input, it would not see end of file when the test closes that input. The copies
    // made by dup2 on 0, 1 and 2 do not carry the flag.
    if (pipe2(t, O_CLOEXEC) != 0) {
      for (auto& u : tubes) {
        fermer(u[0]);
        fermer(u[1]);
      }
      // processus_ is still -1 here, so demarree() reports the failure.
      return;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tubes[0][0], 0);
  posix_spawn_file_actions_adddup2(&actions, tubes[1][1], 1);
  posix_spawn_file_actions_adddup2(&actions, tubes[2][1], 2);
  posix_spawnattr_t attributs;
  posix_spawnattr_init(&attributs);
  // Its own process group, so that a session past its limit can be ended
  // with everything it started; default signal actions, since a test may
  // ignore SIGPIPE.
  sigset_t defauts;
  sigemptyset(&defauts);
  sigaddset(&defauts, SIGPIPE);
  sigaddset(&defauts, SIGTERM);
  sigaddset(&defauts, SIGINT);
  sigaddset(&defauts, SIGHUP);
  posix_spawnattr_setsigdefault(&attributs, &defauts);
  posix_spawnattr_setpgroup(&attributs, 0);
  // Without these flags the group and the signal set given above would be ignored.
  posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv = pointeurs(args);
  std::vector<char*> envp = pointeurs(env);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] has to be a usable path. It returns the error
  // number itself, hence strerror(r) below instead of errno.
  int r = posix_spawn(&pid, argv[0], &actions, &attributs, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributs);
  // The parent must drop the child's ends: while it held a write end of the output pipes, they
  // would not reach end of file after the console's exit.
  fermer(tubes[0][0]);
  fermer(tubes[1][1]);
  fermer(tubes[2][1]);
  entree_ = tubes[0][1];
  sortie_ = tubes[1][0];
  erreur_ = tubes[2][0];
  if (r != 0) {
    erreurs_ =
        std::string("session_console: cannot start ") + argv[0] + ": " + std::strerror(r) + "\n";
    fermer(entree_);
    fermer(sortie_);
    fermer(erreur_);
    termine_ = true;
    return;
  }
  processus_ = pid;
  // Writing to a console that has already ended must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  // Lets lire_disponible stop at EAGAIN and lets envoyer make partial writes. The console's own
  // ends are separate open files and stay blocking.
  for (int fd : {entree_, sortie_, erreur_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

session::~session() {
  // Kills and reaps before the pipes are closed; after terminer() has seen the end, termine_ is
  // set and nothing is killed.
  if (processus_ > 0 && !termine_) tout_tuer();
  fermer(entree_);
  fermer(sortie_);
  fermer(erreur_);
}

void session::tout_tuer() {
  // A negative pid addresses the whole group, whose id is the console's pid because the spawn
  // asked for group 0. The driver is reached too if it stayed in that group.
  kill(-static_cast<pid_t>(processus_), SIGKILL);
  int brut = 0;
  while (waitpid(static_cast<pid_t>(processus_), &brut, 0) < 0 && errno == EINTR) {}
  termine_ = true;
  statut_ = -1;
}

// One bounded poll that moves whatever has arrived into the buffers. A time-out or an interrupted
// poll still returns true; false means that both pipes were already closed on entry.
bool session::lire_un_peu(double delai_s) {
  double fin = std::min(fin_limite_, maintenant() + delai_s);
  if (sortie_ < 0 && erreur_ < 0) return false;
  pollfd fds[2];
  int n = 0;
  if (sortie_ >= 0) fds[n++] = {sortie_, POLLIN, 0};
  if (erreur_ >= 0) fds[n++] = {erreur_, POLLIN, 0};
  int r = poll(fds, static_cast<nfds_t>(n), millisecondes_jusqua(fin));
  if (r <= 0) return true;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == sortie_ && !lire_disponible(sortie_, tampon_sortie_)) fermer(sortie_);
    if (fds[i].fd == erreur_ && !lire_disponible(erreur_, erreurs_)) fermer(erreur_);
  }
  return true;
}

bool session::envoyer(const std::string& ligne) {
  if (entree_ < 0) return false;
  std::string reste = ligne + "\n";
  while (!reste.empty()) {
    // Part of the line may already have been written when the limit stops it here.
    if (maintenant() >= fin_limite_) return false;
    pollfd fds[3];
    int n = 0;
    fds[n++] = {entree_, POLLOUT, 0};
    // Keep reading while we write, so that a console blocked on a full
    // output pipe never blocks us in turn.
    if (sortie_ >= 0) fds[n++] = {sortie_, POLLIN, 0};
    if (erreur_ >= 0) fds[n++] = {erreur_, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), millisecondes_jusqua(fin_limite_)) < 0 && errno != EINTR)
      return false;
    // Slot 0 is the console's input, handled after the output pipes have been drained.
    for (int i = 1; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == sortie_ && !lire_disponible(sortie_, tampon_sortie_)) fermer(sortie_);
      if (fds[i].fd == erreur_ && !lire_disponible(erreur_, erreurs_)) fermer(erreur_);
    }
    // On the write end of a pipe, POLLERR means that nobody holds the read end any more.
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      fermer(entree_);
      return false;
    }
    if (fds[0].revents & POLLOUT) {
      ssize_t w = write(entree_, reste.data(), reste.size());
      if (w > 0)
        reste.erase(0, static_cast<size_t>(w));
      else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        fermer(entree_);
        return false;
      }
    }
  }
  return true;
}

// Buffered text is served before the clock is checked, so a line already received is returned even
// after the limit. On a time-out a partial line stays in the buffer for the next call.
std::optional<std::string> session::lire_ligne(double delai_s) {
  double fin = std::min(fin_limite_, maintenant() + delai_s);
  for (;;) {
    size_t nl = tampon_sortie_.find('\n');
    if (nl != std::string::npos) {
      std::string ligne = tampon_sortie_.substr(0, nl);
      tampon_sortie_.erase(0, nl + 1);
      return ligne;
    }
    // Output has ended: a last line without '\n' is given once, then there is none.
    if (sortie_ < 0) {
      if (tampon_sortie_.empty()) return std::nullopt;
      std::string ligne;
      ligne.swap(tampon_sortie_);
      return ligne;
    }
    if (maintenant() >= fin) return std::nullopt;
    lire_un_peu(fin - maintenant());
  }
}

// The answer is simply the next unread line, so replies to earlier lines must have been read
// first.
std::optional<std::string> session::demander(const std::string& ligne, double delai_s) {
  if (!envoyer(ligne)) return std::nullopt;
  return lire_ligne(delai_s);
}

resultat session::terminer() {
  resultat r;
  // End of file on its input is what tells the console to finish.
  fermer(entree_);
  if (processus_ > 0 && !termine_) {
    bool depasse = false;
    int brut = 0;
    // Waits without blocking and keeps draining in between, since a console stuck on a full output
    // pipe could not exit.
    for (;;) {
      pid_t w = waitpid(static_cast<pid_t>(processus_), &brut, WNOHANG);
      if (w == static_cast<pid_t>(processus_)) {
        termine_ = true;
        statut_ = statut_de(brut);
        break;
      }
      if (maintenant() >= fin_limite_) {
        depasse = true;
        break;
      }
      // With both pipes closed lire_un_peu returns at once, so a 10 ms sleep keeps this loop from
      // spinning.
      if (sortie_ < 0 && erreur_ < 0)
        usleep(10000);
      else
        lire_un_peu(0.05);
    }
    // The console has ended: what it (or a driver it left behind) still
    // writes comes within a short grace period.
    double grace = std::min(fin_limite_, maintenant() + 5.0);
    while (!depasse && (sortie_ >= 0 || erreur_ >= 0) && maintenant() < grace)
      lire_un_peu(grace - maintenant());
    if (depasse || sortie_ >= 0 || erreur_ >= 0) {
      if (depasse) {
        tout_tuer();
        r.delai_depasse = true;
      } else {
        // The console has been reaped and its status kept; this ends members of its group that
        // outlived it and may still hold the pipes open.
        kill(-static_cast<pid_t>(processus_), SIGKILL);
      }
      // Collects what was left in the pipes, for at most about one second beyond the grace period.
      while (lire_un_peu(0.2) && (sortie_ >= 0 || erreur_ >= 0) && maintenant() < grace + 1.0) {}
      fermer(sortie_);
      fermer(erreur_);
    }
  }
  r.lignes = couper_lignes(tampon_sortie_, true);
  r.erreurs = erreurs_;
  r.statut = r.delai_depasse ? -1 : statut_;
  return r;
}

// Stops typing at the first line the console does not take, but still goes through terminer() to
// collect the output and status.
resultat executer(const std::vector<std::string>& entrees, const options& opt) {
  session s(opt);
  if (!s.demarree()) return s.terminer();
  for (const std::string& ligne : entrees)
    if (!s.envoyer(ligne)) break;
  return s.terminer();
}

std::vector<pid_t> processus_marques(const std::string& marque, const std::string& nom) {
  std::vector<pid_t> trouves;
  DIR* d = opendir("/proc");
  if (!d) return trouves;
  while (dirent* entree = readdir(d)) {
    const std::string pid = entree->d_name;
    // Only all-digit names in /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream env("/proc/" + pid + "/environ", std::ios::binary);
    const std::string contenu((std::istreambuf_iterator<char>(env)),
                              std::istreambuf_iterator<char>());
    if (contenu.find(marque) == std::string::npos) continue;
    std::ifstream commande("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string programme;
    // Arguments in cmdline are separated by null bytes, so this reads just the program name.
    std::getline(commande, programme, '\0');
    // The size test comes first because the subtraction would wrap around for a program name
    // shorter than `nom`.
    if (programme.size() >= nom.size() &&
        programme.compare(programme.size() - nom.size(), nom.size(), nom) == 0)
      trouves.push_back(static_cast<pid_t>(std::stoi(pid)));
  }
  closedir(d);
  return trouves;
}

bool vivant(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return false;
  // The state letter follows the program name, which is in parentheses and may itself contain ')'.
  // Searching from the right copes with "42 (a) b) Z 1": the last ')' is found and the letter two
  // places on is Z, a zombie.
  const auto fin = ligne.rfind(')');
  return fin != std::string::npos && ligne.size() > fin + 2 && ligne[fin + 2] != 'Z';
}

}  // namespace session_console
