// The OS's part of controle.cpp: one file per OS implements it
// (controle_posix.cpp: signals; controle_windows.cpp: the console's control
// handler). Everything here may be called from a signal handler on POSIX.
#ifndef CONSOLE_CONTROLE_SYSTEME_H
#define CONSOLE_CONTROLE_SYSTEME_H

#include <atomic>
#include <cstddef>

namespace console::controle {

// The driver's process id, -1 when there is none (or it has ended).
extern std::atomic<long> pilote;
// What Ctrl-C does during a call (controle.cpp's ctrl_c), given before the
// handlers are installed: this side knows nothing of the session above it.
extern std::atomic<void (*)()> reaction_ctrl_c;

// Without readline at a terminal: a SIGINT handler that calls
// reaction_ctrl_c (on Windows the control handler proteger_pilote installs
// already does, so this installs nothing).
void installer_sigint();

// How the OS's ends of the console take the driver along (signals, or the
// console's control events), installed once the driver runs.
void proteger_pilote(bool terminal);
// Monotonic milliseconds.
long long maintenant_ms();
// Straight to standard error, unbuffered.
void ecrire_erreur(const char* texte, std::size_t n);
// The second Ctrl-C: the driver is asked to end (SIGTERM, or WM_CLOSE to
// its window), then, past its grace, ended for good.
void demander_arret(long processus);
void tuer(long processus);
// What the console says then, in the OS's words.
extern const char* const texte_second_ctrl_c;
extern const char* const texte_pilote_tue;

}  // namespace console::controle

#endif
