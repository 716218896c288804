// SP5.dll, the recorder: the nine entry points of the vendor's library,
// each forwarded unchanged to SP5_constructeur.dll beside the program and
// written into the trace with its arguments, results and the words read.
#include "../sp5/sp5.h"

#include <algorithm>

#include "enregistreur.h"
#include "trace.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using simulation::ligne_journal;

// The entry points in this order in the description.
enum point {
  PRESENT,
  RESET,
  LIRE_REGISTRE,
  ECRIRE_REGISTRE,
  TAILLE,
  VIDER,
  LIRE_FIFO,
  ECRIRE_FIFO,
  CALIBRATION
};

enregistreur::description description_sp5() {
  return {"SP5", "SP5_ENREGISTREMENT", "SP5_constructeur.dll", "SP5_enregistrement.txt",
          simulation::points_entree_sp5()};
}

enregistreur::instance rec(description_sp5);

}  // namespace

#if defined(_WIN32)
// Nothing is done at load: the vendor's library is loaded at the first call
// (enregistreur::instance).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD raison, LPVOID reserve) {
  return rec.dll_main(raison, reserve);
}
#endif

// Without the vendor's library (POSIX cannot refuse a load) every entry
// point answers as a unit that is not there: Present 0, nothing else done.
extern "C" {

int Present(void) {
  auto& e = rec();
  if (!e.chargee()) return 0;
  enregistreur::enregistreur::appel a(e);
  const int r = e.point<decltype(&Present)>(PRESENT)();
  a.fin(ligne_journal("Present").resultat(r));
  return r;
}

void Reset(void) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&Reset)>(RESET)();
  a.fin(ligne_journal("Reset"));
}

unsigned char LireRegistre(unsigned char registre) {
  auto& e = rec();
  if (!e.chargee()) return 0;
  enregistreur::enregistreur::appel a(e);
  const unsigned char r = e.point<decltype(&LireRegistre)>(LIRE_REGISTRE)(registre);
  a.fin(ligne_journal("LireRegistre").entier(registre).resultat(r));
  return r;
}

void EcrireRegistre(unsigned char registre, unsigned char valeur) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&EcrireRegistre)>(ECRIRE_REGISTRE)(registre, valeur);
  a.fin(ligne_journal("EcrireRegistre").entier(registre).entier(valeur));
}

void TailleTransfertFifo(int nb_mots) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&TailleTransfertFifo)>(TAILLE)(nb_mots);
  a.fin(ligne_journal("TailleTransfertFifo").entier(nb_mots));
}

void ViderFifo(void) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&ViderFifo)>(VIDER)();
  a.fin(ligne_journal("ViderFifo"));
}

int LireFifo(unsigned short* tampon) {
  auto& e = rec();
  if (!e.chargee()) return 0;
  enregistreur::enregistreur::appel a(e);
  const int n = e.point<decltype(&LireFifo)>(LIRE_FIFO)(tampon);
  if (n <= 0) {
    a.fin_vide(n);
    return n;
  }
  ligne_journal ligne("LireFifo");
  ligne.resultat(n);
  // The driver's buffer holds 256 words; a count beyond is kept as given.
  if (tampon) ligne.mots(tampon, static_cast<std::size_t>(std::min(n, simulation::mots_max_fifo)));
  a.fin(ligne);
  return n;
}

void EcrireFifo(unsigned short* tampon, int nb_mots) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  ligne_journal ligne("EcrireFifo");
  ligne.entier(nb_mots);
  // Read before the call: the words as the driver handed them.
  if (tampon && nb_mots > 0)
    ligne.mots(tampon, static_cast<std::size_t>(std::min(nb_mots, simulation::mots_max_fifo)));
  e.point<decltype(&EcrireFifo)>(ECRIRE_FIFO)(tampon, nb_mots);
  a.fin(ligne);
}

void RecupereCalibration(void) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&RecupereCalibration)>(CALIBRATION)();
  a.fin(ligne_journal("RecupereCalibration"));
}

}  // extern "C"
