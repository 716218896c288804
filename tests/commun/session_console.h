// Runs the console (and through it the driver) from a test: environment,
// optional --pilote, the lines to type; gives back what it printed and its
// exit status. Every wait is bounded, so a test never hangs: past its limit
// the console and everything it started are killed.
//
//   auto r = session_console::executer({"iCanOuvrir[\"SysamSP5\"]"},
//                                      {.environnement = {"SP5_SIMULATION=rythme=immediat"}});
//   EXPECT_EQ(r.statut, 0);
//   EXPECT_EQ(r.lignes, (std::vector<std::string>{"1"}));
//
// For a dialogue (send a line, read its reply, decide the next one) use the
// class `session`.
#ifndef TESTS_COMMUN_SESSION_CONSOLE_H
#define TESTS_COMMUN_SESSION_CONSOLE_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace session_console {

struct options {
  // "NOM=valeur" entries set on top of the test's own environment (an entry
  // "NOM" without '=' removes NOM).
  std::vector<std::string> environnement;
  // Value of --pilote (the command line that starts the driver); none: the
  // value of the environment variable ACQUISITION_PILOTE when it is set and
  // not empty (so the suite can drive the Windows program under Wine), else
  // the console's default, `acquisition` beside it.
  std::optional<std::string> pilote;
  // More arguments after --pilote, e.g. a file of expressions.
  std::vector<std::string> arguments;
  // Limit for the whole session, in seconds; then everything is killed.
  double delai_s = 60.0;
  // The console program; empty: dossier_bin() + "/console".
  std::string console;
};

struct resultat {
  std::vector<std::string> lignes;  // standard output, one entry per line, without '\n'
  std::string erreurs;              // standard error, as it came
  // Exit status; 128 + signal when a signal ended the console; -1 when the
  // time limit was reached (the console was then killed).
  int statut = -1;
  bool delai_depasse = false;
};

// The folder that holds the running test program (the build's bin folder,
// where console, acquisition and the simulated libraries are too).
std::string dossier_bin();

// The Windows program ACQUISITION_PILOTE names ("wine .../acquisition.exe":
// its last word ends in .exe), for a test that copies the driver it runs;
// none when the variable is unset or empty or names a native driver.
struct pilote_windows {
  std::string programme;  // the last word, the program's path
  std::string lanceur;    // what stands before it ("wine "), empty if nothing
};
std::optional<pilote_windows> pilote_windows_nomme();

// Processes whose environment holds `marque` and whose program ends with
// `nom` (e.g. "/acquisition"): how a test finds the driver a console started.
std::vector<pid_t> processus_marques(const std::string& marque, const std::string& nom);
// Whether the process exists and is not a zombie.
bool vivant(pid_t pid);

// Types every line of `entrees` (a '\n' is added to each), closes the
// console's standard input and waits for the console to end.
resultat executer(const std::vector<std::string>& entrees, const options& opt = {});

// A console kept running for a dialogue.
class session {
 public:
  // Starts the console; demarree() tells whether it could be started.
  explicit session(const options& opt = {});
  ~session();  // kills what is still running
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  bool demarree() const { return processus_ > 0; }
  // Types one line (a '\n' is added). False when the console no longer reads.
  bool envoyer(const std::string& ligne);
  // The next line of standard output, waiting at most `delai_s` seconds (and
  // never past the session's limit); none at the end of output or on time-out.
  std::optional<std::string> lire_ligne(double delai_s = 20.0);
  // Types `ligne` and returns the one line it prints.
  std::optional<std::string> demander(const std::string& ligne, double delai_s = 20.0);
  // Closes standard input, waits for the end (within the session's limit)
  // and returns every line not read yet, standard error and the status.
  resultat terminer();

 private:
  bool lire_un_peu(double delai_s);  // false: nothing more will come
  void tout_tuer();

  long processus_ = -1;
  int entree_ = -1, sortie_ = -1, erreur_ = -1;
  std::string tampon_sortie_, erreurs_;
  double fin_limite_ = 0;  // monotonic seconds
  bool termine_ = false;
  int statut_ = -1;
};

}  // namespace session_console

#endif
