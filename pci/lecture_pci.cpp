// Direct reading of chosen inputs and direct values on output 1.
#include "module_pci.h"
#include "operations_pci.h"

using namespace sysampci;

int pci_ecrire(etat_can& etat, int s1, double tension1, int s2, double /*tension2*/) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) {
    int code;
    if (!code_sortie_directe(tension1, code)) return refuser(etat, textes_pci::TENSION_NON_FINIE);
    contexte.bib.EcrireSA_Entier(SORTIE_1, code);
  }
  return 1;
}

int pci_activer_lecture(etat_can& etat, const int* liste_voies, int nb_voies, int /*latch*/) {
  if (!chargee(etat)) return 0;
  // The record reads eight channels at most, each with a range of 0..7.
  if (nb_voies > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES_LECTURE);
  for (int i = 0; i < nb_voies; ++i) {
    if (!voie_physique(liste_voies[i])) return refuser(etat, textes_pci::NUMERO_VOIE);
  }
  etat.nb_voies_lecture = nb_voies < 0 ? 0 : nb_voies;
  for (int i = 0; i < etat.nb_voies_lecture; ++i) {
    contexte.bib.ProgrammerAccesRapide(1, liste_voies[i], MODE_ACCES_RAPIDE);
    etat.voies_lecture[i] = liste_voies[i];
  }
  return 1;
}

int pci_lire(etat_can& etat) {
  if (!chargee(etat)) return 0;
  int n = etat.nb_voies_lecture;
  if (n < 0) n = 0;
  if (n > MAX_VOIES) n = MAX_VOIES;
  // Every channel is read before any is decoded, so the readings are as
  // close together as the card allows.
  int codes[MAX_VOIES];
  for (int i = 0; i < n; ++i) {
    codes[i] = contexte.bib.LireEA_Entier(static_cast<unsigned char>(etat.voies_lecture[i] & 0xFF),
                                          MODE_LECTURE);
  }
  // A 12-bit converter gives 0..4095: anything else is the library's failure
  // (-1) or garbage, and decoded it would pass for a voltage no range has.
  for (int i = 0; i < n; ++i) {
    if (codes[i] < 0 || codes[i] > CODE_MAX) return refuser(etat, textes_pci::CODE_HORS_PLAGE);
  }
  for (int i = 0; i < n; ++i) {
    etat.tensions_lecture[i] = tension_entree_pci(etat, etat.voies_lecture[i], codes[i]);
  }
  return 1;
}

int pci_desactiver_lecture(etat_can& etat) {
  if (!chargee(etat)) return 0;
  for (int c = 0; c < MAX_VOIES; ++c) contexte.bib.ProgrammerAccesRapide(0, c, MODE_ACCES_RAPIDE);
  return 1;
}
