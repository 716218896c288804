// The nineteen readers the dispatcher calls, on the real link calls.
#include "lecteurs.h"

#include "lecture.h"

using namespace lecteurs;

// Instantiates the reader templates of lecture.h on lien_ml, giving the dispatcher one plain
// function per command. A reader takes the arguments in order, ends the packet, runs the command,
// and gives borrowed strings and lists back as it returns. Commands with the same argument shape
// share a template and differ only in the function passed to it.
int lire_can_ouvrir(MLINK l) { return ouvrir<lien_ml>(l); }
int lire_can_fermer(MLINK l) { return sans_argument<lien_ml, can_fermer>(l); }
int lire_can_config_entrees(MLINK l) { return config_entrees<lien_ml>(l); }
int lire_can_config_trigger(MLINK l) { return config_trigger<lien_ml>(l); }
int lire_can_config_echantillon(MLINK l) { return config_echantillon<lien_ml>(l); }
int lire_can_acquerir(MLINK l) { return sans_argument<lien_ml, can_acquerir>(l); }
int lire_can_lancer(MLINK l) { return sans_argument<lien_ml, can_lancer>(l); }
int lire_can_acquerir_avec_sorties(MLINK l) {
  // If the second list cannot be read, the first is still released and the command does not run.
  return deux_listes_reelles<lien_ml, can_acquerir_avec_sorties>(l);
}
int lire_can_lancer_avec_sorties(MLINK l) {
  return deux_listes_reelles<lien_ml, can_lancer_avec_sorties>(l);
}
int lire_can_entrees(MLINK l) { return sans_argument<lien_ml, can_entrees>(l); }
int lire_can_temps(MLINK l) { return sans_argument<lien_ml, can_temps>(l); }
int lire_can_paquet(MLINK l) { return paquet<lien_ml>(l); }
int lire_can_config_sortie(MLINK l) { return config_sortie<lien_ml>(l); }
int lire_can_declencher_sorties(MLINK l) {
  return deux_entiers<lien_ml, can_declencher_sorties>(l);
}
int lire_can_stopper_sorties(MLINK l) { return deux_entiers<lien_ml, can_stopper_sorties>(l); }
int lire_can_activer_lecture(MLINK l) { return activer_lecture<lien_ml>(l); }
int lire_can_lire(MLINK l) { return sans_argument<lien_ml, can_lire>(l); }
int lire_can_desactiver_lecture(MLINK l) {
  return sans_argument<lien_ml, can_desactiver_lecture>(l);
}
// Arguments arrive as integer, real, integer, real.
int lire_can_ecrire(MLINK l) { return ecrire<lien_ml>(l); }
