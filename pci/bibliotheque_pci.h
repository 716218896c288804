// The card's library SYSAMPCI.dll as this driver uses it: the twelve entry
// points it calls (plain names, 32-bit types, cdecl or stdcall) and
// the numbers the library speaks.
#ifndef PCI_BIBLIOTHEQUE_PCI_H
#define PCI_BIBLIOTHEQUE_PCI_H

#include "fil_carte.h"

namespace sysampci {

// Entry points, in the order the driver resolves them at open; each called
// on the card's thread (fil_carte.h) through unite::point_entree, so that a
// library built cdecl or stdcall works alike.
using SystemePresent_t = appel_carte<int()>;
using RenvoyerSysteme_t = appel_carte<void()>;
using EcrireCalibreEA_t = appel_carte<void(int voie, int calibre)>;
using ProgrammerEtatSysteme_t = appel_carte<void(int etat, int differentiel)>;
using ProgrammerDeclenchement_t = appel_carte<void(int source, double seuil, int front)>;
using PreparerAcquisition_t = appel_carte<void(int nb_trames, int mode, double periode_us,
                                               const unsigned char* liste, int option)>;
using AcquerirTable_t = appel_carte<void(short* table, int* nb_trames)>;
using PreparerEmission_t = appel_carte<void(int nb_points, int repetition, double periode_us,
                                            const unsigned char* liste, int option)>;
using EmettreSorties_t = appel_carte<void(short* table)>;
using EcrireSA_Entier_t = appel_carte<void(int sortie, int code)>;
using LireEA_Entier_t = appel_carte<int(unsigned char voie, int mode)>;
using ProgrammerAccesRapide_t = appel_carte<void(int actif, int voie, int mode)>;

// Channel lists: one byte per entry, ended by FIN_LISTE; SORTIE_1_DANS_LISTE
// stands for analog output 1. A list never exceeds LONGUEUR_MAX_LISTE bytes
// (eight inputs, the output, the end).
inline constexpr unsigned char SORTIE_1_DANS_LISTE = 9;
inline constexpr unsigned char FIN_LISTE = 255;
inline constexpr int LONGUEUR_MAX_LISTE = 10;

// The trigger source that stands for the external trigger input.
inline constexpr int SOURCE_EXTERNE = 70;
// Trigger edges.
inline constexpr int FRONT_MONTANT = 0;
inline constexpr int FRONT_DESCENDANT = 1;

// Analog output 1, the only one this driver knows.
inline constexpr int SORTIE_1 = 1;

// Constant arguments whose meaning is the library's own.
inline constexpr int ETAT_SYSTEME = 2;        // ProgrammerEtatSysteme
inline constexpr int MODE_ACQUISITION = 1;    // PreparerAcquisition
inline constexpr int OPTION_ACQUISITION = 0;  // PreparerAcquisition
inline constexpr int OPTION_EMISSION = 0;     // PreparerEmission
inline constexpr int MODE_LECTURE = 1;        // LireEA_Entier
inline constexpr int MODE_ACCES_RAPIDE = 1;   // ProgrammerAccesRapide

// Range codes: 1 to 4 are the +-10, 5, 2.5 and 1 V ranges; every channel
// gets CALIBRE_10V at open.
inline constexpr int CALIBRE_10V = 1;

// Codes are 12-bit: input 2048 is 0 V; output 0 is -10 V, 4095 is +10 V.
inline constexpr int CODE_ZERO_ENTREE = 2048;
inline constexpr int CODE_MAX = 4095;
// What a stopped output is set to (mid-scale).
inline constexpr int CODE_ARRET_SORTIE = 2048;

}  // namespace sysampci

#endif
