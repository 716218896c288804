// The two analog outputs: loading a waveform into the sample memory, and
// starting and stopping them.
#include <cmath>
#include <cstdint>

#include "module_sp5.h"
#include "operations_sp5.h"

using namespace sp5;

namespace {

// floor(5 te) - 1 in steps of 0.2 us, at least 0, keeping the low bits that
// the field holds, as the unit does. Reduced in double first, so that no
// huge value is converted.
uint64_t code_periode_sortie(champ c, double pas_entiers) {
  const double reste = std::fmod(pas_entiers, static_cast<double>(c.nb_valeurs()));
  if (pas_entiers < 1) return 0;
  if (reste < 1) return c.maximum();  // (k 2^largeur) - 1
  return static_cast<uint64_t>(reste) - 1;
}

// Encodes `nb` values into the first words of the transfer buffer.
void coder_bloc(acces_sp5& acces, const double* valeurs, int nb) {
  unsigned short* const mots = acces.tampon();
  for (int i = 0; i < nb; ++i) mots[i] = code_sortie(valeurs[i]);
}

}  // namespace

namespace sp5 {

int charger_sortie(etat_can& e, int nsortie, double te, const double* valeurs, int nb_valeurs,
                   int repetition) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (nsortie != 1 && nsortie != 2) return refuser(e, textes_sp5::NUMERO_SORTIE);
  if (std::isnan(te)) return refuser(e, textes_sp5::TE_INVALIDE);
  if (te < 0.2) return refuser(e, textes_sp5::TE_TROP_FAIBLE);
  const double pas = std::floor(5 * te);
  if (!std::isfinite(pas)) return refuser(e, textes_sp5::TE_INVALIDE);
  const int32_t n = nb_valeurs < 0 ? 0 : nb_valeurs;
  if (n > MAX_POINTS_SORTIE) return refuser(e, textes_sp5::TROP_DE_POINTS_SORTIE);
  for (int32_t i = 0; i < n; ++i)
    if (std::isnan(valeurs[i])) return refuser(e, textes_sp5::TENSION_INVALIDE);

  const int k = nsortie - 1;
  (k == 0 ? e.nb_points_s1 : e.nb_points_s2) = n;
  e.periode_sortie = te;

  // One unit under the lock: the FIFO and the transfer buffer are the loading's
  // until register 69 is back at 0.
  acces_sp5 acces;
  acces.ecrire_champ(NB_POINTS_SORTIE[k], static_cast<uint64_t>(n));
  acces.ecrire_champ(PERIODE_SORTIE[k], code_periode_sortie(PERIODE_SORTIE[k], pas));
  if (repetition == -1)
    acces.modifier(REPETITION, REPETITION_SORTIE[k], 0);
  else
    acces.modifier(REPETITION, 0, REPETITION_SORTIE[k]);

  // Output 1 at the bottom of the memory, output 2 at its top; an address
  // field keeps the low 18 bits (n - 1 = -1 gives the last address).
  const uint64_t debut = k == 0 ? 0 : static_cast<uint64_t>(TAILLE_MEMOIRE - n);
  const uint64_t fin = k == 0 ? static_cast<uint64_t>(static_cast<int64_t>(n) - 1)
                              : static_cast<uint64_t>(TAILLE_MEMOIRE - 1);
  acces.ecrire_champ(FENETRE_DEBUT, debut);
  acces.ecrire_champ(FENETRE_FIN, fin);

  acces.vider_fifo();
  acces.taille_transfert(TAILLE_FIFO);
  acces.ecrire(CHARGEMENT_SORTIE, 1);
  const int32_t blocs = n / TAILLE_FIFO;
  for (int32_t b = 0; b < blocs; ++b) {
    coder_bloc(acces, valeurs + static_cast<std::ptrdiff_t>(b) * TAILLE_FIFO, TAILLE_FIFO);
    acces.ecrire_fifo(TAILLE_FIFO);
  }
  const int reste = n - blocs * TAILLE_FIFO;
  if (reste > 0) {
    coder_bloc(acces, valeurs + static_cast<std::ptrdiff_t>(blocs) * TAILLE_FIFO, reste);
    acces.taille_transfert(reste);
    acces.ecrire_fifo(reste);
  }
  acces.ecrire(CHARGEMENT_SORTIE, 0);
  (k == 0 ? e.sortie1_configuree : e.sortie2_configuree) = 1;
  return 1;
}

}  // namespace sp5

int sp5_config_sortie(etat_can& e, int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition) {
  // The acquisition in progress reads the FIFO through the same buffer.
  if (acquisition_en_cours(e)) return 1;
  return charger_sortie(e, nsortie, te, valeurs, nb_valeurs, repetition);
}

int sp5_declencher_sorties(etat_can& e, int s1, int s2) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if ((s1 != 0 && s1 != 1) || (s2 != 0 && s2 != 1))
    return refuser(e, textes_sp5::INDICE_ACTIVATION);
  if (s1 == 1 && !e.sortie1_configuree) return refuser(e, textes_sp5::SORTIE1_NON_CONFIGUREE);
  if (s2 == 1 && !e.sortie2_configuree) return refuser(e, textes_sp5::SORTIE2_NON_CONFIGUREE);
  const uint8_t demandees =
      static_cast<uint8_t>((s1 ? CONTROLE_SORTIE1 : 0) | (s2 ? CONTROLE_SORTIE2 : 0));
  acces_sp5 acces(ATTENTE_UNITE_MAX);
  if (!acces.obtenu()) return refuser(e, textes_sp5::INJOIGNABLE);
  // A started output restarts from a stopped state, whether or not it played.
  acces.modifier(CONTROLE, demandees, 0);
  acces.modifier(CONTROLE, CONTROLE_SORTIE1 | CONTROLE_SORTIE2, demandees);
  return 1;
}

int sp5_stopper_sorties(etat_can& e, int s1, int s2) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if ((s1 != 0 && s1 != 1) || (s2 != 0 && s2 != 1))
    return refuser(e, textes_sp5::INDICE_DESACTIVATION);
  const uint8_t arretees =
      static_cast<uint8_t>((s1 ? CONTROLE_SORTIE1 : 0) | (s2 ? CONTROLE_SORTIE2 : 0));
  acces_sp5 acces(ATTENTE_UNITE_MAX);
  if (!acces.obtenu()) return refuser(e, textes_sp5::INJOIGNABLE);
  acces.modifier(CONTROLE, arretees, 0);
  return 1;
}
