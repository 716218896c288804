// A library that looks like SYSAMPCI.dll from outside but misbehaves on
// purpose, so that the driver's distrust can be tested:
//   FAUSSE_CARTE_TRAMES=trop     AcquerirTable claims 7 frames more than prepared
//   FAUSSE_CARTE_TRAMES=negatif  AcquerirTable claims -3 frames
//   FAUSSE_CARTE_CODE=N          LireEA_Entier returns N on every channel (else 2048)
// Built a second time without LireEA_Entier (SANS_LIRE_EA_ENTIER): a library
// missing an entry point, which the driver must never call.
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define EXPORTE extern "C" __declspec(dllexport)
#else
#define EXPORTE extern "C" __attribute__((visibility("default")))
#endif

namespace {
int trames_preparees = 0;

int trames_annoncees() {
  const char* mode = std::getenv("FAUSSE_CARTE_TRAMES");
  if (mode != nullptr && std::strcmp(mode, "trop") == 0) return trames_preparees + 7;
  if (mode != nullptr && std::strcmp(mode, "negatif") == 0) return -3;
  return trames_preparees;
}
}  // namespace

EXPORTE int SystemePresent(void) {
#ifdef SANS_LIRE_EA_ENTIER
  std::abort();  // an incomplete library is never called
#else
  return 1;
#endif
}
EXPORTE void RenvoyerSysteme(void) {}
EXPORTE void EcrireCalibreEA(int, int) {}
EXPORTE void ProgrammerEtatSysteme(int, int) {}
EXPORTE void ProgrammerDeclenchement(int, double, int) {}
EXPORTE void PreparerAcquisition(int nb_trames, int, double, const unsigned char*, int) {
  trames_preparees = nb_trames;
}
EXPORTE void AcquerirTable(short*, int* nb_trames) { *nb_trames = trames_annoncees(); }
EXPORTE void PreparerEmission(int, int, double, const unsigned char*, int) {}
EXPORTE void EmettreSorties(short*) {}
EXPORTE void EcrireSA_Entier(int, int) {}
#ifndef SANS_LIRE_EA_ENTIER
EXPORTE int LireEA_Entier(unsigned char, int) {
  const char* code = std::getenv("FAUSSE_CARTE_CODE");
  return code != nullptr ? std::atoi(code) : 2048;
}
#endif
EXPORTE void ProgrammerAccesRapide(int, int, int) {}
