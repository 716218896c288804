// controle_systeme.h on POSIX: signals, kill(2), CLOCK_MONOTONIC.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include "controle_systeme.h"

namespace console::controle {
namespace {

// Ended by a signal: the driver goes first (SIGKILL, since it may be blocked
// in a call that waits without bound), then the console as the signal says.
void fin_par_signal(int signal_recu) {
  const long pid = pilote.load();
  if (pid > 0) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    if (signal_recu == SIGQUIT) {
      static const char texte[] = "\nconsole: SIGQUIT : pilote arrete, fin de la console\n";
      ecrire_erreur(texte, sizeof texte - 1);
    }
  }
  signal(signal_recu, SIG_DFL);
  raise(signal_recu);
}

void sur_sigint(int) {
  if (auto reagir = reaction_ctrl_c.load()) reagir();
}

}  // namespace

const char* const texte_second_ctrl_c =
    "\nconsole: second Ctrl-C : arret du pilote (SIGTERM, puis SIGKILL s'il est encore la dans 2 "
    "s)\n";
const char* const texte_pilote_tue = "console: le pilote ne s'est pas arrete : SIGKILL\n";

void proteger_pilote(bool terminal) {
  struct sigaction a {};
  a.sa_handler = fin_par_signal;
  sigemptyset(&a.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT}) sigaction(s, &a, nullptr);
  // Away from a terminal the driver shares the console's process group and
  // gets a Ctrl-C of its own; a SIGINT sent to the console alone must still
  // take it along.
  if (!terminal) sigaction(SIGINT, &a, nullptr);
}

void installer_sigint() {
  struct sigaction a {};
  a.sa_handler = sur_sigint;
  a.sa_flags = SA_RESTART;
  sigemptyset(&a.sa_mask);
  sigaction(SIGINT, &a, nullptr);
}

long long maintenant_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void ecrire_erreur(const char* texte, std::size_t n) { (void)!write(STDERR_FILENO, texte, n); }

void demander_arret(long processus) { kill(static_cast<pid_t>(processus), SIGTERM); }
void tuer(long processus) { kill(static_cast<pid_t>(processus), SIGKILL); }

}  // namespace console::controle
