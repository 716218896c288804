// The SP5 device operations, one per slot of the operations table. The core
// reaches them only through `operations_sp5`; tests may call them directly.
#ifndef SP5_OPERATIONS_SP5_H
#define SP5_OPERATIONS_SP5_H

#include "can_etat.h"

int sp5_ouvrir(etat_can& e);
int sp5_fermer(etat_can& e);
int sp5_config_entrees(etat_can& e, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* liste_voies_differentielles, int nb_differentielles);
int sp5_config_trigger(etat_can& e, int externe, int voie, double seuil, int montant,
                       int pretrigger, int pretrigger_souple, int hysteresis);
int sp5_config_echantillon(etat_can& e, double temps, int nbpoints);
int sp5_acquerir(etat_can& e);
int sp5_acquerir_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                              const double* valeurs_s2, int nb_s2);
int sp5_config_sortie(etat_can& e, int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition);
int sp5_declencher_sorties(etat_can& e, int s1, int s2);
int sp5_stopper_sorties(etat_can& e, int s1, int s2);
int sp5_activer_lecture(etat_can& e, const int* liste_voies, int nb_voies, int latch);
int sp5_lire(etat_can& e);
int sp5_desactiver_lecture(etat_can& e);
int sp5_ecrire(etat_can& e, int s1, double tension1, int s2, double tension2);
int sp5_lancer(etat_can& e);
int sp5_lancer_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                            const double* valeurs_s2, int nb_s2);

#endif
