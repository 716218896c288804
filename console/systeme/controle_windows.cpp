// controle_systeme.h on Windows: the console's control handler
// (SetConsoleCtrlHandler), which the system runs on a thread of its own.
// Ctrl-C keeps the meaning it has on POSIX; closing the console window,
// Ctrl-Break, logging off and shutting down end the driver before the
// console goes (the job the driver runs in ends it too, however the console
// ends: see platform/mathlink/processus_windows.cpp).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "controle_systeme.h"
#include "hote.h"
#include "systeme.h"

namespace console::controle {
namespace {

std::atomic<bool> au_terminal{false};

BOOL WINAPI sur_evenement(DWORD evenement) {
  if (evenement == CTRL_C_EVENT && au_terminal.load()) {
    // At the prompt the line being typed is dropped; during a call, what
    // SIGINT does at a POSIX terminal.
    if (systeme::a_l_invite())
      systeme::abandonner_ligne();
    else
      if (auto reagir = reaction_ctrl_c.load()) reagir();
    return TRUE;
  }
  // Away from a terminal Ctrl-C ends the console and the driver, as SIGINT
  // does on POSIX.
  const long pid = pilote.load();
  if (pid > 0) {
    tuer(pid);
    hote::attendre(pid, 2.0);
  }
  // The system's default ends the console with ExitProcess, which runs no
  // atexit function: the window would be left in UTF-8.
  systeme::remettre_page_de_code();
  return FALSE;  // the system's default: the console ends
}

}  // namespace

const char* const texte_second_ctrl_c =
    "\nconsole: second Ctrl-C : arret du pilote (fermeture de sa fenetre, puis TerminateProcess "
    "s'il est encore la dans 2 s)\n";
const char* const texte_pilote_tue = "console: le pilote ne s'est pas arrete : TerminateProcess\n";

void proteger_pilote(bool terminal) {
  au_terminal.store(terminal);
  SetConsoleCtrlHandler(sur_evenement, TRUE);
}

// The handler is installed with the driver: Ctrl-C needs nothing more.
void installer_sigint() {}

long long maintenant_ms() { return static_cast<long long>(GetTickCount64()); }

void ecrire_erreur(const char* texte, std::size_t n) {
  systeme::ecrire(stderr, std::string_view(texte, n));
}

void demander_arret(long processus) { hote::fermer_fenetre(processus); }
void tuer(long processus) { hote::tuer(processus); }

}  // namespace console::controle
