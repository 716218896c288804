// Output 1: loading its table, starting and stopping it.
#include <cmath>
#include <cstddef>
#include <memory>

#include "module_pci.h"
#include "operations_pci.h"

using namespace sysampci;

int pci_config_sortie(etat_can& etat, int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition) {
  if (!chargee(etat)) return 0;
  if (nsortie != SORTIE_1) return refuser(etat, textes_pci::NUMERO_SORTIE);
  if (te < 1) return refuser(etat, textes_pci::TE_TROP_FAIBLE);
  // NaN passes the comparison above; neither it nor infinity is a period.
  if (!std::isfinite(te)) return refuser(etat, textes_pci::TE_NON_FINI);
  const int n = nb_valeurs < 0 ? 0 : nb_valeurs;
  // The new table is complete before the old one goes: a refusal keeps the
  // configured waveform.
  std::unique_ptr<int16_t[]> table = allocateurs_pci.table(static_cast<std::size_t>(n) + 1);
  if (!table) return refuser(etat, textes_pci::MEMOIRE_SORTIE);
  table[0] = 0;
  for (int i = 0; i < n; ++i) {
    if (!code_sortie_table(valeurs[i], table[static_cast<std::size_t>(i) + 1])) {
      return refuser(etat, textes_pci::TENSION_NON_FINIE);
    }
  }
  etat.periode_sortie = te;
  etat.repetition = repetition;
  etat.table_sortie = std::move(table);
  etat.nb_valeurs_s1 = n;
  static constexpr unsigned char liste[] = {SORTIE_1_DANS_LISTE, FIN_LISTE};
  contexte.bib.PreparerEmission(n, repetition, te, liste, OPTION_EMISSION);
  return 1;
}

int pci_declencher_sorties(etat_can& etat, int s1, int s2) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) {
    // Without a table the card would be handed nothing to play.
    if (!etat.table_sortie) return refuser(etat, textes_pci::SORTIE_NON_CONFIGUREE);
    contexte.bib.EmettreSorties(etat.table_sortie.get());
  }
  return 1;
}

int pci_stopper_sorties(etat_can& etat, int s1, int s2) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) contexte.bib.EcrireSA_Entier(SORTIE_1, CODE_ARRET_SORTIE);
  return 1;
}
