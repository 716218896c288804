// The table the core installs when "SysamSP5" is selected.
#include "operations_sp5.h"

// Each slot is bound by name to the function that bears its name after the sp5_ prefix. C++ wants
// designated initializers in declaration order, so reordering the members of operations_can_t
// means reordering these lines too.
const operations_can_t operations_sp5 = {
    .ouvrir = sp5_ouvrir,
    .fermer = sp5_fermer,
    .config_entrees = sp5_config_entrees,
    .config_trigger = sp5_config_trigger,
    .config_echantillon = sp5_config_echantillon,
    .acquerir = sp5_acquerir,
    .acquerir_avec_sorties = sp5_acquerir_avec_sorties,
    .config_sortie = sp5_config_sortie,
    .declencher_sorties = sp5_declencher_sorties,
    .stopper_sorties = sp5_stopper_sorties,
    .activer_lecture = sp5_activer_lecture,
    .lire = sp5_lire,
    .desactiver_lecture = sp5_desactiver_lecture,
    .ecrire = sp5_ecrire,
    .lancer = sp5_lancer,
    .lancer_avec_sorties = sp5_lancer_avec_sorties,
};
