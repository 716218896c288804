// The console's hold on its driver: no way of ending the console leaves the
// driver running, and at a terminal Ctrl-C during a call says what runs,
// a second one within a few seconds ends the driver, and a call that lasts
// shows its elapsed time. One console, one driver: the state is global,
// since signal handlers reach it.
#ifndef CONSOLE_CONTROLE_H
#define CONSOLE_CONTROLE_H

#include <string>

namespace console::controle {

// Seconds within which a second Ctrl-C ends the driver, and the grace the
// driver then has between SIGTERM and SIGKILL.
inline constexpr double fenetre_ctrl_c_s = 3.0;
inline constexpr double grace_s = 2.0;

// The driver's process (-1: none, or gone). SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE and SIGABRT, and SIGINT when not at a terminal, end it before the
// console goes.
void suivre_pilote(long processus, bool terminal);
void pilote_termine();

// At a terminal: what Ctrl-C does during a call. The console's own prompt
// handler (readline) calls ctrl_c() when no line is being typed; without
// readline `installer_ctrl_c` installs a handler that does the same.
void installer_ctrl_c();
void ctrl_c();  // async-signal-safe

// Elapsed time and progress on standard error: at a terminal only.
void afficher_sur_terminal(bool oui);
bool affichage();

// Around each call the console waits on; `quoi` names it for people.
void debut_appel(const std::string& quoi, bool chronometre = true);
void fin_appel();
// Often while a call waits (the link's yield function): the elapsed time,
// and SIGKILL for a driver that outlived its grace.
void pendant_appel();

bool interrompu();     // a Ctrl-C came during the current call
bool arret_demande();  // a second Ctrl-C ended the driver
// The end a second Ctrl-C asked for has been dealt with (the session goes
// on without the driver): the next call is not taken for it.
void oublier_arret();

// One line of progress on standard error, rewritten in place; `effacer`
// removes it.
void progression(const std::string& texte);
void effacer_progression();
// Leaves the progress line as it stands and goes to the next one.
void garder_progression();

}  // namespace console::controle

#endif
