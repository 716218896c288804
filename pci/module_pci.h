// What the PCI driver's files share: its one context (the loaded library
// and its twelve entry points), the test that the library is loaded, and the
// channel and code helpers.
#ifndef PCI_MODULE_PCI_H
#define PCI_MODULE_PCI_H

#include <windows.h>

#include <cstdint>

#include "can_etat.h"
#include "bibliotheque_pci.h"

namespace sysampci {

// The loaded library and its entry points; all empty while not loaded.
struct bibliotheque {
  HMODULE module;
  SystemePresent_t SystemePresent;
  RenvoyerSysteme_t RenvoyerSysteme;
  EcrireCalibreEA_t EcrireCalibreEA;
  ProgrammerEtatSysteme_t ProgrammerEtatSysteme;
  ProgrammerDeclenchement_t ProgrammerDeclenchement;
  PreparerAcquisition_t PreparerAcquisition;
  AcquerirTable_t AcquerirTable;
  PreparerEmission_t PreparerEmission;
  EmettreSorties_t EmettreSorties;
  EcrireSA_Entier_t EcrireSA_Entier;
  LireEA_Entier_t LireEA_Entier;
  ProgrammerAccesRapide_t ProgrammerAccesRapide;
};

// The driver's whole memory: the card's library does the acquisitions and
// keeps the output tables itself, and no thread of the driver's own runs.
struct contexte_pci {
  bibliotheque bib;
};

extern contexte_pci contexte;

// Whether the library is loaded; otherwise the refusal for a unit not open.
// Every operation that calls the library asks first.
bool chargee(etat_can& etat);

inline bool voie_physique(int voie) { return voie >= 0 && voie < MAX_VOIES; }

}  // namespace sysampci

#endif
