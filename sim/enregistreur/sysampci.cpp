// SYSAMPCI.dll, the recorder: the twelve entry points of the card's library,
// each forwarded unchanged to SYSAMPCI_constructeur.dll beside the program
// and written into the trace with its arguments, results and tables.
#include "../pci/sysampci.h"

#include <vector>

#include "enregistreur.h"
#include "trace.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using simulation::ligne_journal;

enum point {
  PRESENT,
  RENVOYER,
  CALIBRE,
  ETAT,
  DECLENCHEMENT,
  PREPARER_ACQUISITION,
  ACQUERIR,
  PREPARER_EMISSION,
  EMETTRE,
  ECRIRE_SA,
  LIRE_EA,
  ACCES_RAPIDE
};

enregistreur::description description_pci() {
  return {"SYSAMPCI", "SYSAMPCI_ENREGISTREMENT", "SYSAMPCI_constructeur.dll",
          "SYSAMPCI_enregistrement.txt", simulation::points_entree_pci()};
}

enregistreur::instance rec(description_pci);

// The layout of the tables the driver hands over, from its preparations;
// guarded by the recorder's lock (taken by each call).
simulation::suivi_pci suivi;

}  // namespace

#if defined(_WIN32)
// Nothing is done at load: the vendor's library is loaded at the first call
// (enregistreur::instance).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD raison, LPVOID reserve) {
  return rec.dll_main(raison, reserve);
}
#endif

// Without the card's library (POSIX cannot refuse a load) every entry point
// answers as a card that is not there: SystemePresent 0, nothing else done.
extern "C" {

int SystemePresent(void) {
  auto& e = rec();
  if (!e.chargee()) return 0;
  enregistreur::enregistreur::appel a(e);
  const int r = e.point<decltype(&SystemePresent)>(PRESENT)();
  a.fin(ligne_journal("SystemePresent").resultat(r));
  return r;
}

void RenvoyerSysteme(void) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&RenvoyerSysteme)>(RENVOYER)();
  a.fin(ligne_journal("RenvoyerSysteme"));
}

void EcrireCalibreEA(int voie, int calibre) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&EcrireCalibreEA)>(CALIBRE)(voie, calibre);
  a.fin(ligne_journal("EcrireCalibreEA").entier(voie).entier(calibre));
}

void ProgrammerEtatSysteme(int etat, int differentiel) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&ProgrammerEtatSysteme)>(ETAT)(etat, differentiel);
  a.fin(ligne_journal("ProgrammerEtatSysteme").entier(etat).entier(differentiel));
}

void ProgrammerDeclenchement(int source, double seuil, int front) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&ProgrammerDeclenchement)>(DECLENCHEMENT)(source, seuil, front);
  a.fin(ligne_journal("ProgrammerDeclenchement").entier(source).reel(seuil).entier(front));
}

void PreparerAcquisition(int nb_trames, int mode, double periode_us, const unsigned char* liste,
                         int option) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  const ligne_journal ligne = simulation::appel_liste_pci("PreparerAcquisition", nb_trames, mode,
                                                          periode_us, liste, option);
  suivi.preparer_acquisition(nb_trames, liste);
  e.point<decltype(&PreparerAcquisition)>(PREPARER_ACQUISITION)(nb_trames, mode, periode_us, liste,
                                                                option);
  a.fin(ligne);
}

void AcquerirTable(short* table, int* nb_trames) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  // The output codes the driver put in the table are arguments too.
  const std::vector<short> sorties = suivi.sorties(table);
  ligne_journal ligne("AcquerirTable");
  ligne.entiers(sorties.data(), sorties.size());
  e.point<decltype(&AcquerirTable)>(ACQUERIR)(table, nb_trames);
  const int n = nb_trames ? *nb_trames : 0;
  ligne.resultat(n);
  // The frames the card said it filled, never beyond the table prepared.
  if (table) ligne.entiers(table + 1, suivi.entrees_remplies(n));
  a.fin(ligne);
}

void PreparerEmission(int nb_points, int repetition, double periode_us, const unsigned char* liste,
                      int option) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  const ligne_journal ligne = simulation::appel_liste_pci("PreparerEmission", nb_points, repetition,
                                                          periode_us, liste, option);
  suivi.preparer_emission(nb_points);
  e.point<decltype(&PreparerEmission)>(PREPARER_EMISSION)(nb_points, repetition, periode_us, liste,
                                                          option);
  a.fin(ligne);
}

void EmettreSorties(short* table) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  ligne_journal ligne("EmettreSorties");
  if (table) ligne.entiers(table, suivi.entrees_emission());
  e.point<decltype(&EmettreSorties)>(EMETTRE)(table);
  a.fin(ligne);
}

void EcrireSA_Entier(int sortie, int code) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&EcrireSA_Entier)>(ECRIRE_SA)(sortie, code);
  a.fin(ligne_journal("EcrireSA_Entier").entier(sortie).entier(code));
}

int LireEA_Entier(unsigned char voie, int mode) {
  auto& e = rec();
  if (!e.chargee()) return 0;
  enregistreur::enregistreur::appel a(e);
  const int r = e.point<decltype(&LireEA_Entier)>(LIRE_EA)(voie, mode);
  a.fin(ligne_journal("LireEA_Entier").entier(voie).entier(mode).resultat(r));
  return r;
}

void ProgrammerAccesRapide(int actif, int voie, int mode) {
  auto& e = rec();
  if (!e.chargee()) return;
  enregistreur::enregistreur::appel a(e);
  e.point<decltype(&ProgrammerAccesRapide)>(ACCES_RAPIDE)(actif, voie, mode);
  a.fin(ligne_journal("ProgrammerAccesRapide").entier(actif).entier(voie).entier(mode));
}

}  // extern "C"
