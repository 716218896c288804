// The SP5 device operations, one per slot of the operations table. The core
// reaches them only through `operations_sp5`; tests may call them directly.
#ifndef SP5_OPERATIONS_SP5_H
#define SP5_OPERATIONS_SP5_H

#include "can_etat.h"

// Texts of the driver, each written here once; those both drivers and the
// core share (not open, acquisition in progress, memory for the results)
// are beside ecrire_message. No accents, never used as formats.
namespace textes_sp5 {
inline constexpr const char* INTROUVABLE = "Erreur : SP5.dll introuvable";
inline constexpr const char* INCOMPLETE = "Erreur : SP5.dll incomplet";
// A file of that name that is no 32-bit Windows library (a 64-bit DLL).
inline constexpr const char* ARCHITECTURE = "Erreur : SP5.dll n'est pas une bibliotheque 32 bits";
// There, but Windows refuses to load it: what it needs, its initialisation.
inline constexpr const char* DEPENDANCE =
    "Erreur : SP5.dll ne se charge pas, il lui manque la bibliotheque : ";
inline constexpr const char* IMPORTATION =
    "Erreur : SP5.dll ne se charge pas, il lui manque un point d'entree d'une bibliotheque : ";
inline constexpr const char* INITIALISATION =
    "Erreur : SP5.dll ne se charge pas, son initialisation a echoue";
inline constexpr const char* CHARGEMENT = "Erreur : SP5.dll ne se charge pas (erreur Windows %d)";
inline constexpr const char* ABSENTE = "Erreur : centrale sysamSP5 absente";
// Given by sp5_ecrire when another thread still holds the lock after ATTENTE_UNITE_MAX (1500 ms);
// no register has been written then.
inline constexpr const char* INJOIGNABLE = "Erreur : le CAN ne repond pas";
inline constexpr const char* TROP_DE_VOIES = "Erreur : trop de voies (max 8)";
inline constexpr const char* TROP_DE_DIFFERENTIELLES =
    "Erreur : trop de voies differentielles (max 8)";
inline constexpr const char* NUMERO_VOIE = "Erreur : numero de voie incorrect (0 a 7)";
// Each list is checked on its own, so a channel may appear in both the channel list and the
// differential list. Direct reading accepts repeats.
inline constexpr const char* VOIE_DEUX_FOIS = "Erreur : voie citee deux fois";
inline constexpr const char* CALIBRE_INVALIDE = "Erreur de calibre : tension max invalide";
// Exactly 10 V is accepted and gets range code 0; NaN is caught before this test, since it
// compares false with 10.
inline constexpr const char* CALIBRE = "Erreur de calibre : tension max trop grande";
// Counted after the second inputs of differential pairs are dropped: channels 0 and 4 with 0
// differential need one maximum, not two.
inline constexpr const char* NB_CALIBRES =
    "Erreur : le nombre de calibres ne correspond pas au nombre de voies";
inline constexpr const char* AUCUNE_VOIE = "Erreur : aucune voie configuree";
inline constexpr const char* VOIE_TRIGGER = "Erreur : voie de trigger non configuree";
// Only a code that is not finite is refused; a finite threshold outside the range is limited to
// its nearest end.
inline constexpr const char* SEUIL_INVALIDE = "Erreur : seuil de declenchement invalide";
// Also the answer after a refused input configuration, which leaves nb_voies at 0.
inline constexpr const char* ENTREES_NON_CONFIGUREES = "Erreur : entrees non configurees";
inline constexpr const char* PERIODE_INVALIDE = "Erreur : periode d'echantillonnage invalide";
// The minimum is 0.1 us, or 2 us once some channels k and k + 4 are both read without k being
// differential.
inline constexpr const char* PERIODE_TROP_FAIBLE = "Erreur : periode d'echantillonnage trop faible";
inline constexpr const char* PERIODE_TROP_GRANDE = "Erreur : periode d'echantillonnage trop grande";
inline constexpr const char* ECHANTILLONNAGE_NON_CONFIGURE =
    "Erreur : echantillonnage non configure";
inline constexpr const char* ECHANTILLONNAGE_PERIME =
    "Erreur : echantillonnage a reconfigurer apres le changement des entrees";
// Leaving direct reading does not restore the period registers; only sp5_config_echantillon
// rewrites them and clears the flag.
inline constexpr const char* PERIODE_EFFACEE =
    "Erreur : echantillonnage a reconfigurer apres la lecture directe";
inline constexpr const char* LECTURE_ACTIVE =
    "Erreur : lecture directe active, appeler iCanDesactiverLecture[] avant d'acquerir";
inline constexpr const char* MEMOIRE_INSUFFISANTE =
    "Erreur : memoire insuffisante, trop de points en entree et/ou en sortie";
inline constexpr const char* SILENCE =
    "Erreur : la centrale ne repond plus, acquisition interrompue";
inline constexpr const char* TRANSFERT_DEPASSE =
    "Erreur : la centrale a envoye plus de mesures que prevu, acquisition interrompue";
inline constexpr const char* INTERROMPUE =
    "Erreur : acquisition interrompue, fin du programme demandee";
inline constexpr const char* LANCEMENT = "Erreur : impossible de lancer l'acquisition";
inline constexpr const char* NUMERO_SORTIE = "Erreur : numero de sortie incorrect";
inline constexpr const char* TE_INVALIDE = "Erreur : periode d'echantillonnage de sortie invalide";
inline constexpr const char* TE_TROP_FAIBLE =
    "Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)";
inline constexpr const char* TROP_DE_POINTS_SORTIE =
    "Erreur : nombre de points trop grand en sortie (max 131071)";
// Tested only for an output being written; other voltages are limited to -10..+10 V.
inline constexpr const char* TENSION_INVALIDE = "Erreur : tension de sortie invalide";
inline constexpr const char* INDICE_ACTIVATION = "Erreur : l'indice d'activation doit etre 0 ou 1";
inline constexpr const char* INDICE_DESACTIVATION =
    "Erreur : l'indice de desactivation doit etre 0 ou 1";
inline constexpr const char* SORTIE1_NON_CONFIGUREE = "Erreur : sortie 1 non configuree";
inline constexpr const char* SORTIE2_NON_CONFIGUREE = "Erreur : sortie 2 non configuree";
inline constexpr const char* TROP_DE_VOIES_LECTURE =
    "Erreur : trop de voies en lecture directe (max 8)";
inline constexpr const char* LECTURE_PENDANT_ACQUISITION =
    "Erreur : lecture directe impossible pendant une acquisition";
// An activation with an empty list succeeds but leads here at the next read.
inline constexpr const char* LECTURE_NON_ACTIVEE = "Erreur : lecture directe non activee";
}  // namespace textes_sp5

int sp5_ouvrir(etat_can& e);
int sp5_fermer(etat_can& e);
// Maxima go with the retained channels in ascending order, not in the caller's: channels {5, 2}
// with maxima {1, 10} give 1 V to channel 2 and 10 V to channel 5. During an acquisition it
// changes nothing and still returns 1.
int sp5_config_entrees(etat_can& e, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* liste_voies_differentielles, int nb_differentielles);
// Call after the inputs: the threshold is coded on the channel's current range and is not
// recomputed if that changes. `voie` must be a retained channel even for an external trigger; -1
// removes the trigger.
int sp5_config_trigger(etat_can& e, int externe, int voie, double seuil, int montant,
                       int pretrigger, int pretrigger_souple, int hysteresis);
// Both requests are rounded down. With 3 channels, 2.57 us becomes 2.5 us; a transfer holds 99
// words, or 33 points per channel, so 250 points become 231.
int sp5_config_echantillon(etat_can& e, double temps, int nbpoints);
int sp5_acquerir(etat_can& e);
int sp5_acquerir_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                              const double* valeurs_s2, int nb_s2);
int sp5_config_sortie(etat_can& e, int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition);
int sp5_declencher_sorties(etat_can& e, int s1, int s2);
int sp5_stopper_sorties(etat_can& e, int s1, int s2);
// The whole list is checked before any of it is stored, so a refusal keeps the previous selection.
int sp5_activer_lecture(etat_can& e, const int* liste_voies, int nb_voies, int latch);
// The conversion bit stays set until every word is read; volts are computed after the lock is
// released, in the list's order.
int sp5_lire(etat_can& e);
int sp5_desactiver_lecture(etat_can& e);
// An output is written only if its selector equals 1. Both voltages are checked first, so one NaN
// leaves both outputs unchanged.
int sp5_ecrire(etat_can& e, int s1, double tension1, int s2, double tension2);
int sp5_lancer(etat_can& e);
int sp5_lancer_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                            const double* valeurs_s2, int nb_s2);

#endif
