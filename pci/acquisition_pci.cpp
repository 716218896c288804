// Both acquisitions, one table each, with or without output 1 playing on
// the frames; the card has no background acquisition.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "module_pci.h"
#include "operations_pci.h"

using namespace sysampci;

namespace {

// The fixed step between the channels of one frame, in seconds.
double pas_entre_voies(int32_t nb_voies) { return nb_voies >= 2 ? 2.5e-6 : 0.0; }

// The one body of both acquisitions; `valeurs_s1` is null for the plain one.
int acquerir_table(etat_can& etat, const double* valeurs_s1, bool avec_sortie) {
  const int32_t nb_voies = etat.nb_voies;
  if (nb_voies < 0 || nb_voies > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES);
  const int32_t maximum = NB_POINTS_MAX_PCI[nb_voies];
  if (etat.nb_points > maximum) {
    char texte[TAILLE_MESSAGE];
    std::snprintf(texte, sizeof texte, textes_pci::TROP_DE_POINTS, static_cast<int>(maximum));
    return refuser(etat, texte);
  }
  // Past the maximum test a negative count would size the table.
  if (etat.nb_points < 0) return refuser(etat, textes_pci::POINTS_NEGATIF);
  if (!std::isfinite(etat.periode)) return refuser(etat, textes_pci::PERIODE_NON_FINIE);
  if (!chargee(etat)) return 0;

  const int32_t nb_points = etat.nb_points;
  const std::size_t largeur = static_cast<std::size_t>(nb_voies) + (avec_sortie ? 1 : 0);
  // Entry 0 carries nothing; with no channel the table still has it.
  std::size_t nb_entrees = (static_cast<std::size_t>(nb_points) + 1) * largeur;
  if (nb_entrees == 0) nb_entrees = 1;
  std::unique_ptr<int16_t[]> table = allocateurs_pci.table(nb_entrees);
  if (!table) return refuser(etat, textes_pci::MEMOIRE_TABLE);
  if (avec_sortie) {
    // Every value is coded before the card hears of the acquisition, so a
    // value without a code refuses the whole call and changes nothing.
    for (int32_t f = 0; f < nb_points; ++f) {
      int16_t code;
      if (!code_sortie_table(valeurs_s1[f], code))
        return refuser(etat, textes_pci::TENSION_NON_FINIE);
      table[(static_cast<std::size_t>(f) + 1) * largeur] = code;
    }
  }

  unsigned char liste[LONGUEUR_MAX_LISTE];
  int n = 0;
  for (int32_t j = 0; j < nb_voies; ++j)
    liste[n++] = static_cast<unsigned char>(etat.voies[j] & 0xFF);
  if (avec_sortie) liste[n++] = SORTIE_1_DANS_LISTE;
  liste[n] = FIN_LISTE;

  contexte.bib.PreparerAcquisition(nb_points, MODE_ACQUISITION, etat.periode, liste,
                                   OPTION_ACQUISITION);
  etat.nb_points_acquis.store(0, std::memory_order_release);
  int nb_trames = 0;
  // On the card's thread, while this one keeps the window answering
  // (fil_carte.h).
  contexte.bib.AcquerirTable(table.get(), &nb_trames);
  // The table holds nb_points frames: a count beyond that is not believed.
  if (nb_trames < 0) nb_trames = 0;
  if (nb_trames > nb_points) nb_trames = nb_points;
  etat.nb_points = nb_trames;

  if (!allocateurs_pci.donnees(etat, nb_voies, nb_trames)) {
    return refuser(etat, TEXTE_MEMOIRE_RESULTATS);
  }
  // Raised only now: the card was given the period as configured, the
  // sample times use the one the channels allow.
  if (etat.periode < etat.periode_min) etat.periode = etat.periode_min;

  const double pas = pas_entre_voies(nb_voies);
  for (int32_t f = 0; f < nb_trames; ++f) {
    const int16_t* trame = &table[static_cast<std::size_t>(f) * largeur + 1];
    for (int32_t j = 0; j < nb_voies; ++j) {
      const std::size_t i = static_cast<std::size_t>(f) * static_cast<std::size_t>(nb_voies) +
                            static_cast<std::size_t>(j);
      etat.tensions[i] = tension_entree_pci(etat, etat.voies[j], trame[j]);
      // Divided rather than multiplied by 1e-6, which has no exact double:
      // 10 us is then exactly the double nearest 1e-05 s.
      etat.temps[i] = static_cast<double>(f) * etat.periode / 1e6 + static_cast<double>(j) * pas;
    }
  }
  etat.nb_points_acquis.store(nb_trames, std::memory_order_release);
  return 1;
}

}  // namespace

int pci_acquerir(etat_can& etat) {
  if (etat.ouvert == 0) return refuser(etat, TEXTE_NON_OUVERT);
  return acquerir_table(etat, nullptr, false);
}

int pci_acquerir_avec_sorties(etat_can& etat, const double* valeurs_s1, int nb_s1,
                              const double* /*valeurs_s2*/, int nb_s2) {
  if (etat.ouvert == 0) return refuser(etat, TEXTE_NON_OUVERT);
  if (nb_s1 != etat.nb_points) return refuser(etat, textes_pci::POINTS_INCORRECT);
  if (nb_s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE_ACQUISITION);
  return acquerir_table(etat, valeurs_s1, true);
}

int pci_lancer(etat_can& etat) { return refuser(etat, textes_pci::PARALLELE); }

int pci_lancer(etat_can& etat, const double*, int, const double*, int) { return pci_lancer(etat); }
