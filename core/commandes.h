// The nineteen command functions and the device selection. Each command
// function works on `can_etat` and writes its one reply on `lien_courant`;
// it returns what the reply call returned (non-zero when it was written).
// The link room only needs lecteurs.h; this header is for the readers and
// the tests.
#ifndef CORE_COMMANDES_H
#define CORE_COMMANDES_H

#include <cstddef>
#include <memory>

#include "can_etat.h"
#include "mathlink.h"

// The texts the command layer itself writes (beside those it shares with
// the drivers, in can_etat.h).
inline constexpr const char* TEXTE_NOM_CAN = "Erreur de nom du CAN : SysamSP5 ou SysamPCI";
inline constexpr const char* TEXTE_AUCUNE_ACQUISITION = "Erreur : aucune acquisition effectuee";
inline constexpr const char* TEXTE_MEMOIRE_REPONSE =
    "Erreur : memoire insuffisante pour la reponse";

// Largest list a reader hands on to an operation: far above what either
// unit can hold (the SP5 memory has 262143 samples), far below what an int
// count can carry, so a hostile or mistaken list never reaches a driver.
inline constexpr long MAX_ELEMENTS_LISTE = 1L << 24;

// Device selection: releases the last acquisition's buffers and resets the
// record, then installs the whole set `sp5` or `pci` by the name (compared
// byte for byte) and calls its `ouvrir`. 1 when `ouvrir` returned 1, else 0
// with the text in `message`. Refuses without any change while an
// acquisition runs, since the acquisition thread uses the buffers and the
// unit's library. The sets are parameters so that tests can pass their own.
// `longueur` counts every byte of the name as it came from the link: a NUL
// inside it makes a different name, not a shorter one.
int selectionner_can(etat_can& etat, const char* nom, std::size_t longueur,
                     const operations_can_t& sp5, const operations_can_t& pci);
// A C string: its length is strlen's (null is no name).
int selectionner_can(etat_can& etat, const char* nom, const operations_can_t& sp5,
                     const operations_can_t& pci);

int can_ouvrir(const char* nom, std::size_t longueur);
int can_fermer();
int can_config_entrees(const int* liste_voies, int nb_liste_voies, const double* liste_max_tensions,
                       int nb_max_tensions, const int* liste_voies_differentielles,
                       int nb_differentielles);
int can_config_trigger(int externe, int voie, double seuil, int montant, int pretrigger,
                       int pretrigger_souple, int hysteresis);
int can_config_echantillon(double temps, int nbpoints);
int can_acquerir();
int can_lancer();
int can_acquerir_avec_sorties(const double* valeurs_s1, int nb_s1, const double* valeurs_s2,
                              int nb_s2);
int can_lancer_avec_sorties(const double* valeurs_s1, int nb_s1, const double* valeurs_s2,
                            int nb_s2);
int can_entrees();
int can_temps();
int can_paquet(int p);
int can_config_sortie(int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition);
int can_declencher_sorties(int s1, int s2);
int can_stopper_sorties(int s1, int s2);
int can_activer_lecture(const int* liste_voies, int nb_liste_voies, int latch);
int can_lire();
int can_desactiver_lecture();
int can_ecrire(int s1, double tension1, int s2, double tension2);

// Where the retrieval gets the temporary matrix of a reply: `nb` doubles,
// or null when the memory cannot be had. Tests swap it to make the
// allocation fail; whatever it returns is released with delete[].
using allocateur_reponse_t = std::unique_ptr<double[]> (*)(std::size_t nb);
std::unique_ptr<double[]> allouer_reponse_par_defaut(std::size_t nb);
extern allocateur_reponse_t allocateur_reponse;

#endif
