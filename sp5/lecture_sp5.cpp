// Direct reading of chosen inputs and direct values on the outputs.
#include <cmath>
#include <cstdint>

#include "module_sp5.h"
#include "operations_sp5.h"

using namespace sp5;

namespace {

// Direct reading rewrites the period registers and pulses the conversion
// bit: under a running acquisition it would stop or change it.
bool refusee_pendant_acquisition(etat_can& e) {
  if (!acquisition_en_cours(e)) return false;
  ecrire_message(e, textes_sp5::LECTURE_PENDANT_ACQUISITION);
  return true;
}

}  // namespace

int sp5_activer_lecture(etat_can& e, const int* liste_voies, int nb_voies, int latch) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (refusee_pendant_acquisition(e)) return 0;
  if (nb_voies < 0) nb_voies = 0;
  // A channel may be read more than once; the unit has eight result slots.
  if (nb_voies > MAX_VOIES) return refuser(e, textes_sp5::TROP_DE_VOIES_LECTURE);
  for (int i = 0; i < nb_voies; ++i)
    if (liste_voies[i] < 0 || liste_voies[i] >= NB_VOIES_UNITE)
      return refuser(e, textes_sp5::NUMERO_VOIE);

  e.nb_voies_lecture = nb_voies;
  for (int i = 0; i < nb_voies; ++i) e.voies_lecture[i] = liste_voies[i];
  if (nb_voies == 0) return 1;

  acces_sp5 acces;
  // Highest register first.
  for (int r = PERIODE_ENTREE.dernier(); r >= PERIODE_ENTREE.premier; --r)
    acces.ecrire(static_cast<uint8_t>(r), 0);
  contexte.configuration.periode_effacee = true;
  acces.modifier(CONTROLE, 0, CONTROLE_LECTURE_DIRECTE);
  contexte.configuration.lecture_directe = true;
  if (latch != 0)
    acces.modifier(CONTROLE, 0, CONTROLE_VERROU_LECTURE);
  else
    acces.modifier(CONTROLE, CONTROLE_VERROU_LECTURE, 0);
  return 1;
}

int sp5_lire(etat_can& e) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (refusee_pendant_acquisition(e)) return 0;
  if (e.nb_voies_lecture <= 0) return refuser(e, textes_sp5::LECTURE_NON_ACTIVEE);
  const int nb = e.nb_voies_lecture > MAX_VOIES ? MAX_VOIES : e.nb_voies_lecture;
  uint16_t mots[MAX_VOIES];
  {
    acces_sp5 acces;
    acces.modifier(CONTROLE, 0, CONTROLE_CONVERSION);
    for (int i = 0; i < nb; ++i) {
      const int c = e.voies_lecture[i] & MASQUE_VOIE;
      const uint8_t bas = acces.lire(lecture_bas(c));
      const uint8_t haut = acces.lire(lecture_haut(c));
      mots[i] = static_cast<uint16_t>(haut << BITS_REGISTRE | bas);
    }
    acces.modifier(CONTROLE, CONTROLE_CONVERSION, 0);
  }
  for (int i = 0; i < nb; ++i)
    e.tensions_lecture[i] = tension_mot(mots[i], pleine_echelle(e, e.voies_lecture[i]));
  return 1;
}

int sp5_desactiver_lecture(etat_can& e) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (refusee_pendant_acquisition(e)) return 0;
  acces_sp5 acces;
  acces.modifier(CONTROLE, CONTROLE_VERROU_LECTURE, 0);
  acces.modifier(CONTROLE, CONTROLE_LECTURE_DIRECTE, 0);
  contexte.configuration.lecture_directe = false;
  e.nb_voies_lecture = 0;
  return 1;
}

// Registers 100 to 103 belong to the outputs' direct values alone, so this
// is allowed while an acquisition runs.
int sp5_ecrire(etat_can& e, int s1, double tension1, int s2, double tension2) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if ((s1 == 1 && std::isnan(tension1)) || (s2 == 1 && std::isnan(tension2)))
    return refuser(e, textes_sp5::TENSION_INVALIDE);
  acces_sp5 acces(ATTENTE_UNITE_MAX);
  if (!acces.obtenu()) return refuser(e, textes_sp5::INJOIGNABLE);
  if (s1 == 1) acces.ecrire_champ(SORTIE_DIRECTE[0], code_sortie(tension1));
  if (s2 == 1) acces.ecrire_champ(SORTIE_DIRECTE[1], code_sortie(tension2));
  return 1;
}
