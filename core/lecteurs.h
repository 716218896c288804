// What the link room needs of the core: the link of the call being answered
// and one reader per host function, by function number.
#ifndef CORE_LECTEURS_H
#define CORE_LECTEURS_H

#include "mathlink.h"

// Set by the dispatcher before it calls a reader; every reply goes there.
extern MLINK lien_courant;

// Called by a command as it hands the call to its unit's operation, and when
// the operation returns: in between, the arguments are all read, the reply is
// not begun and the drivers never see the link, so nothing touches the link.
// The link room sets them (null: nothing is marked) so that another of its
// threads may read the link meanwhile (an operation stuck inside a unit's
// library leaves nobody else to). Called on the link's thread only.
extern void (*debut_operation)();
extern void (*fin_operation)();

// A reader takes the call's arguments off the link, discards the rest of the
// packet, calls the command function (which writes the reply) and releases
// what it read, in reverse order. 1 when the command ran, 0 when a read
// failed (nothing was written on the link then).
typedef int (*lecteur_t)(MLINK);

int lire_can_ouvrir(MLINK);                 // 0
int lire_can_fermer(MLINK);                 // 1
int lire_can_config_entrees(MLINK);         // 2
int lire_can_config_trigger(MLINK);         // 3
int lire_can_config_echantillon(MLINK);     // 4
int lire_can_acquerir(MLINK);               // 5
int lire_can_lancer(MLINK);                 // 6
int lire_can_acquerir_avec_sorties(MLINK);  // 7
int lire_can_lancer_avec_sorties(MLINK);    // 8
int lire_can_entrees(MLINK);                // 9
int lire_can_temps(MLINK);                  // 10
int lire_can_paquet(MLINK);                 // 11
int lire_can_config_sortie(MLINK);          // 12
int lire_can_declencher_sorties(MLINK);     // 13
int lire_can_stopper_sorties(MLINK);        // 14
int lire_can_activer_lecture(MLINK);        // 15
int lire_can_lire(MLINK);                   // 16
int lire_can_desactiver_lecture(MLINK);     // 17
int lire_can_ecrire(MLINK);                 // 18

#endif
