// Input channels and ranges, trigger, sampling period and point count.
#include "module_pci.h"
#include "operations_pci.h"

using namespace sysampci;

int pci_config_entrees(etat_can& etat, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* /*liste_voies_differentielles*/, int nb_differentielles) {
  if (!chargee(etat)) return 0;
  const bool differentiel = nb_differentielles > 0;
  // A channel reaches the card as one byte of a list that 255 ends: only
  // 0..7 are channels, and the record holds eight. Refused before the card
  // or the record is touched.
  int gardees = 0;
  for (int i = 0; i < nb_liste_voies; ++i) {
    const int c = liste_voies[i];
    if (!voie_physique(c)) return refuser(etat, textes_pci::NUMERO_VOIE);
    if (differentiel && c >= 4) continue;
    ++gardees;
  }
  if (gardees > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES);

  contexte.bib.ProgrammerEtatSysteme(ETAT_SYSTEME, differentiel ? 1 : 0);
  // In differential mode only 0..3 exist: 4..7 are their pairs.
  etat.nb_voies = 0;
  for (int i = 0; i < nb_liste_voies; ++i) {
    const int c = liste_voies[i];
    if (differentiel && c >= 4) continue;
    etat.voies[etat.nb_voies++] = static_cast<int16_t>(c);
  }

  int nb_calibres = etat.nb_calibres;
  if (nb_calibres < 0) nb_calibres = 0;
  if (nb_calibres > MAX_CALIBRES) nb_calibres = MAX_CALIBRES;
  for (int i = 0; i < nb_max_tensions; ++i) {
    const double v = liste_max_tensions[i];
    if (v > 10) return refuser(etat, textes_pci::CALIBRE);
    // The smallest range whose full scale is strictly above v.
    int code = 1;
    for (int j = 0; j < nb_calibres; ++j) {
      if (v < etat.calibres[j]) code = j;
    }
    if (i < etat.nb_voies) etat.calibre_voie[etat.voies[i]] = code;
  }
  for (int i = 0; i < etat.nb_voies; ++i) {
    const int c = etat.voies[i];
    contexte.bib.EcrireCalibreEA(c, etat.calibre_voie[c]);
  }
  etat.periode_min = etat.nb_voies == 1 ? 0.5 : 2.5 * etat.nb_voies;
  return 1;
}

int pci_config_trigger(etat_can& etat, int externe, int voie, double seuil, int montant,
                       int /*pretrigger*/, int /*pretrigger_souple*/, int /*hysteresis*/) {
  if (!chargee(etat)) return 0;
  const int source = externe != 0 ? SOURCE_EXTERNE : voie;
  const int front = (montant & 1) != 0 ? FRONT_MONTANT : FRONT_DESCENDANT;
  contexte.bib.ProgrammerDeclenchement(source, seuil, front);
  return 1;
}

int pci_config_echantillon(etat_can& etat, double temps, int nbpoints) {
  etat.nb_points = nbpoints;
  // A period the channels cannot follow is raised without a word; NaN too
  // fails the comparison and takes the minimum.
  etat.periode = temps >= etat.periode_min ? temps : etat.periode_min;
  return 1;
}
