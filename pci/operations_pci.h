// The PCI operations and the pieces of them worth testing on their own. The
// core needs only `operations_pci` (core/can_etat.h); tests include this.
#ifndef PCI_OPERATIONS_PCI_H
#define PCI_OPERATIONS_PCI_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "can_etat.h"

// Texts of the driver, each written here once; those both drivers and the
// core share (not open, acquisition in progress, memory for the results)
// are beside ecrire_message. No accents, never used as formats (the one
// with %d is formatted with one integer).
namespace textes_pci {
inline constexpr const char* INTROUVABLE = "Erreur : SYSAMPCI.dll introuvable";
inline constexpr const char* ABSENTE = "Erreur : carte sysamPCI absente";
// A file of that name that is no 32-bit Windows library (a 64-bit DLL).
inline constexpr const char* ARCHITECTURE =
    "Erreur : SYSAMPCI.dll n'est pas une bibliotheque 32 bits";
// There, but Windows refuses to load it: what it needs, its initialisation.
inline constexpr const char* DEPENDANCE =
    "Erreur : SYSAMPCI.dll ne se charge pas, il lui manque la bibliotheque : ";
inline constexpr const char* IMPORTATION =
    "Erreur : SYSAMPCI.dll ne se charge pas, il lui manque un point d'entree d'une bibliotheque : ";
inline constexpr const char* INITIALISATION =
    "Erreur : SYSAMPCI.dll ne se charge pas, son initialisation a echoue";
inline constexpr const char* CHARGEMENT =
    "Erreur : SYSAMPCI.dll ne se charge pas (erreur Windows %d)";
inline constexpr const char* INCOMPLETE =
    "Erreur : SYSAMPCI.dll incomplete, point d'entree absent : ";
inline constexpr const char* CALIBRE = "Erreur de calibre : tension max trop grande";
inline constexpr const char* NUMERO_VOIE = "Erreur : numero de voie incorrect (0 a 7)";
inline constexpr const char* TROP_DE_VOIES = "Erreur : 8 voies au plus sur SysamPCI";
inline constexpr const char* TROP_DE_VOIES_LECTURE = "Erreur : 8 voies au plus en lecture directe";
inline constexpr const char* TROP_DE_POINTS = "Erreur : nombre de points trop grand (max %d)";
inline constexpr const char* POINTS_NEGATIF = "Erreur : nombre de points negatif";
inline constexpr const char* POINTS_INCORRECT = "Erreur : nombre de points incorrect";
inline constexpr const char* PERIODE_NON_FINIE = "Erreur : periode d'echantillonnage non finie";
inline constexpr const char* UNE_SORTIE_ACQUISITION = "Erreur : une seule sortie sur SysamPCI";
inline constexpr const char* UNE_SORTIE = "Erreur : une seule sortie sur Sysam PCI";
inline constexpr const char* PARALLELE = "Erreur : acquisition parallele impossible sur SysamPCI";
inline constexpr const char* NUMERO_SORTIE = "Erreur : numero de sortie incorrect";
inline constexpr const char* TE_TROP_FAIBLE =
    "Erreur : temps d'echantillonage de sortie trop faible (min 1 microseconde)";
inline constexpr const char* TE_NON_FINI = "Erreur : temps d'echantillonage de sortie non fini";
inline constexpr const char* TENSION_NON_FINIE = "Erreur : tension de sortie non finie";
inline constexpr const char* SORTIE_NON_CONFIGUREE = "Erreur : sortie 1 non configuree";
inline constexpr const char* MEMOIRE_TABLE =
    "Erreur : memoire insuffisante pour la table d'acquisition";
inline constexpr const char* CODE_HORS_PLAGE =
    "Erreur : la carte a rendu un code de lecture hors de 0 a 4095";
inline constexpr const char* MEMOIRE_SORTIE =
    "Erreur : memoire insuffisante pour la table de sortie";
}  // namespace textes_pci

// The sixteen operations (pci_lancer fills both launch slots).
int pci_ouvrir(etat_can& etat);
int pci_fermer(etat_can& etat);
int pci_config_entrees(etat_can& etat, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* liste_voies_differentielles, int nb_differentielles);
int pci_config_trigger(etat_can& etat, int externe, int voie, double seuil, int montant,
                       int pretrigger, int pretrigger_souple, int hysteresis);
int pci_config_echantillon(etat_can& etat, double temps, int nbpoints);
int pci_acquerir(etat_can& etat);
int pci_acquerir_avec_sorties(etat_can& etat, const double* valeurs_s1, int nb_s1,
                              const double* valeurs_s2, int nb_s2);
int pci_config_sortie(etat_can& etat, int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition);
int pci_declencher_sorties(etat_can& etat, int s1, int s2);
int pci_stopper_sorties(etat_can& etat, int s1, int s2);
int pci_activer_lecture(etat_can& etat, const int* liste_voies, int nb_voies, int latch);
int pci_lire(etat_can& etat);
int pci_desactiver_lecture(etat_can& etat);
int pci_ecrire(etat_can& etat, int s1, double tension1, int s2, double tension2);
int pci_lancer(etat_can& etat);
int pci_lancer(etat_can& etat, const double* valeurs_s1, int nb_s1, const double* valeurs_s2,
               int nb_s2);

// Largest point count per channel, by number of configured channels (0..8).
inline constexpr int32_t NB_POINTS_MAX_PCI[MAX_VOIES + 1] = {0,    32700, 22400, 14900, 11200,
                                                             8900, 7400,  6400,  5600};

// Output code of a table entry: (v + 10) x 204.75 truncated toward zero,
// stored in 16 bits. False when that code is not finite (NaN, infinities,
// values so large the product overflows).
bool code_sortie_table(double tension, int16_t& code);
// Output code of direct writing: the floor of (v + 10) x 204.75, reduced to
// 16 bits, as a signed integer. False as above.
bool code_sortie_directe(double tension, int& code);
// Volts of input code k on the range that `calibre_voie` gives channel c
// (0 V for a channel or code without a range).
double tension_entree_pci(const etat_can& etat, int voie, int code);

// Whether SYSAMPCI.dll is loaded (the rule every library-calling operation
// obeys).
bool bibliotheque_pci_chargee();

// File name the driver loads; tests point it at another library.
extern const char* nom_bibliotheque_pci;

// Where the driver gets its memory; tests swap these to make an allocation
// fail. The table allocator returns null when the memory cannot be had.
struct allocateurs_pci_t {
  std::unique_ptr<int16_t[]> (*table)(std::size_t nb_entrees);
  bool (*donnees)(etat_can& etat, int32_t voies, int32_t trames);
};
extern allocateurs_pci_t allocateurs_pci;
std::unique_ptr<int16_t[]> allouer_table_pci(std::size_t nb_entrees);

#endif
