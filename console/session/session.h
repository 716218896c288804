// One console session: the driver it started, the link to it, what the
// driver installed, and the evaluation of each expression typed.
#ifndef CONSOLE_SESSION_H
#define CONSOLE_SESSION_H

#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "expression.h"
#include "mathlink.h"
#include "motifs.h"
#include "sauvegarde.h"
#include "configuration_suivie.h"

namespace console {

struct resultat_evaluation {
  std::vector<std::string> lignes;  // what to print when it is text (help, a report, a status)
  bool fin_session = false;         // the console stops reading after this
  int statut = 0;                   // the console's exit status when the session ends here
  // What to print when it is a value (a reply, an evaluated expression):
  // printed only when the line is shown, kept as it is by `x = `.
  std::optional<expression> valeur = std::nullopt;
  // The lines printed: `lignes`, or the value in InputForm.
  std::vector<std::string> texte() const;
  // For people, on standard error after the reply (what to do about the
  // error it is), whether the reply is shown or not.
  std::vector<std::string> remarques = {};
};

class session {
 public:
  session() = default;
  ~session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Listens on 127.0.0.1, starts the driver with the link arguments
  // appended, accepts its connection and reads its installation, all within
  // `delai_s` seconds. False with the reason in *erreur (the driver, if it
  // was started, is then ended).
  bool demarrer(const std::vector<std::string>& commande, double delai_s, std::string* erreur);

  resultat_evaluation evaluer(const expression& e);
  // `nom = e`: evaluates e and keeps its reply under the plain name `nom`.
  resultat_evaluation affecter(const std::string& nom, const expression& e);
  // What `?nom` prints (`?` alone: nom empty).
  std::vector<std::string> aide(const std::string& nom) const;
  // The names a value is kept under (x = ...).
  std::vector<std::string> noms_gardes() const;

  // The end of the input: a driver still running is asked to end (the
  // terminate message), and ended if it does not.
  void terminer();

  const std::vector<definition>& definitions() const { return definitions_; }

  // What a name typed at a terminal may complete to: each of the console's
  // built-ins and each installed function, as the start of its call
  // ("Suivre[]", "Exporter[", "iCanOuvrir[").
  std::vector<std::string> completions() const;
  // The names of the console's built-ins, in the order of their table.
  static std::vector<std::string> noms_commandes();

  // Seconds the console gives the driver to end after it was asked to.
  double delai_arret_s = 20.0;
  // At a terminal the console outlives its driver: the built-ins that end
  // the driver, two Ctrl-C and a driver that died leave the session going,
  // and Install[] starts the driver again.
  bool survivre_au_pilote = false;
  // Seconds each step of Verifier may take before the library is taken for
  // one that does not return.
  double delai_etape_verifier_s = 5.0;

 private:
  // The console's built-ins, one row each (commandes.cpp): what the
  // console does itself instead of sending a call to the driver.
  struct commande_console {
    const char* nom;
    // Whether the arguments have the form it takes; any other call of that
    // name goes on to the installed functions, or stays unevaluated.
    bool (*accepte)(std::span<const expression> arguments);
    // The call goes as typed: nothing in it is evaluated first.
    bool tel_quel;
    resultat_evaluation (*faire)(session& s, const expression& e);
  };
  static std::span<const commande_console> commandes();
  // The built-in that takes `e` (its name and its arguments' form); none
  // when `e` is no such call.
  static const commande_console* commande_de(const expression& e);
  static const commande_console* commande_nommee(std::string_view nom);
  // Whether `e` goes on as typed, without the console's evaluation.
  bool va_tel_quel(const expression& e) const;
  // A call the driver answers (matched to an installed pattern, or a
  // CallPacket as typed): sent, noted, explained.
  resultat_evaluation appeler_pilote(const expression& paquet, const expression& tape);
  static void avertir(const std::string& message);
  static bool transmis_entier(const expression& e);
  static bool envoyer_paquet(MLINK lien, const expression& e);
  expression appeler(const expression& paquet, const expression& tape);
  expression echanger(const expression& paquet);
  // A call of an installed function by name; none when it is not installed.
  std::optional<expression> appeler_nom(const std::string& nom, std::vector<expression> arguments);
  struct donnees {
    vue_matrice temps, tensions;  // the replies' own packed rows
    configuration config;
  };
  // The last complete acquisition, or the reply that says why not.
  std::variant<donnees, std::string> derniere_acquisition();
  std::string exporter(const expression& e);
  std::string tracer(const expression& e);
  std::string suivre();
  std::vector<std::string> verifier(const std::string& unite);
  void expliquer_echec(const expression& tape);
  resultat_evaluation fin_si_arret(resultat_evaluation r);
  expression lire_reponse();
  std::optional<expression> lire_paquet(int type);
  std::string rompu();
  std::string fin_du_pilote();  // waits for the driver's end, its status as text
  std::optional<int> attendre_pilote(double delai_s);
  // Kills the driver and waits a little for its end; its status once gone.
  std::optional<int> tuer_pilote();
  void fermer_lien();
  // Install[]: the driver started again as at the start, once the last one
  // has ended; the kept names stay.
  std::string installer();
  // The reply of a built-in that ended the driver: the end of the session,
  // or at a terminal the session going on.
  resultat_evaluation pilote_fini(std::string statut);

  std::vector<std::string> commande_;
  double delai_demarrage_s_ = 20.0;
  MLENV env_ = nullptr;
  MLINK lien_ = nullptr;
  long pilote_ = -1;
  std::optional<int> statut_pilote_;
  bool rompu_signale_ = false;
  // An acquisition answered 1 that nothing has exported, drawn or kept
  // since: Verifier says it replaces it.
  bool acquisition_a_garder_ = false;
  std::vector<expression> installation_;
  std::vector<definition> definitions_;
  configuration_suivie suivi_;
  std::map<std::string, expression> gardes_;     // kept replies, as values
  std::map<std::string, std::string> origines_;  // kept name -> CanTemps, CanEntrees or CanPaquet
};

}  // namespace console

#endif
