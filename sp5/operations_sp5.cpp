// Placeholder until the sp5 driver lands: every operation refuses.
#include "can_etat.h"

namespace {
int refuser(etat_can& e) { ecrire_message(e, "Erreur : CAN non ouvert"); return 0; }
int refuser_l3(etat_can& e, const int*, int, const double*, int, const int*, int) { return refuser(e); }
int refuser_t(etat_can& e, int, int, double, int, int, int, int) { return refuser(e); }
int refuser_e(etat_can& e, double, int) { return refuser(e); }
int refuser_s(etat_can& e, const double*, int, const double*, int) { return refuser(e); }
int refuser_cs(etat_can& e, int, double, const double*, int, int) { return refuser(e); }
int refuser_ii(etat_can& e, int, int) { return refuser(e); }
int refuser_al(etat_can& e, const int*, int, int) { return refuser(e); }
int refuser_ec(etat_can& e, int, double, int, double) { return refuser(e); }
}  // namespace

const operations_can_t operations_sp5 = {
    refuser, refuser, refuser_l3, refuser_t, refuser_e, refuser, refuser_s, refuser_cs,
    refuser_ii, refuser_ii, refuser_al, refuser, refuser, refuser_ec, refuser, refuser_s,
};
