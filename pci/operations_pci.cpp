// The table the core installs when "SysamPCI" is selected.
#include "operations_pci.h"

// pci_lancer fills both launch slots: each slot's type picks its overload.
const operations_can_t operations_pci = {
    .ouvrir = pci_ouvrir,
    .fermer = pci_fermer,
    .config_entrees = pci_config_entrees,
    .config_trigger = pci_config_trigger,
    .config_echantillon = pci_config_echantillon,
    .acquerir = pci_acquerir,
    .acquerir_avec_sorties = pci_acquerir_avec_sorties,
    .config_sortie = pci_config_sortie,
    .declencher_sorties = pci_declencher_sorties,
    .stopper_sorties = pci_stopper_sorties,
    .activer_lecture = pci_activer_lecture,
    .lire = pci_lire,
    .desactiver_lecture = pci_desactiver_lecture,
    .ecrire = pci_ecrire,
    .lancer = pci_lancer,
    .lancer_avec_sorties = pci_lancer,
};
