// The fault the two fault-injecting vendor libraries play, read once per load
// from the environment variable PANNES:
//
//   PANNES='point=LireFifo;appel=5;mode=dechets;valeur=1000;suite=1;temoin=/tmp/t'
//
// point: the entry point that misbehaves; appel: which of its calls (1 is the
// first since the library was loaded); mode: echec, rien, dechets or bloque;
// valeur: the absurd value dechets hands out instead of the default of the
// entry point; suite=1: every call from the appel-th on misbehaves, not just
// that one; temoin: a file that gets one line "POINT N MODE" when the fault
// strikes, written before the call misbehaves (so even before a call that
// never returns); comptes: a file that gets one line "POINT COUNT" per entry
// point called, when the library is unloaded. Without PANNES, or without a
// point, every call goes through unchanged.
#ifndef TESTS_PANNES_PANNE_H
#define TESTS_PANNES_PANNE_H

#include <cstdint>
#include <optional>

namespace pannes {

enum class mode { echec, rien, dechets, bloque };

// The entry points of both libraries, SP5.dll first, in one numbering so that
// a configuration names one whichever library reads it.
enum point : int {
  Present,
  Reset,
  LireRegistre,
  EcrireRegistre,
  TailleTransfertFifo,
  ViderFifo,
  LireFifo,
  EcrireFifo,
  RecupereCalibration,
  SystemePresent,
  RenvoyerSysteme,
  EcrireCalibreEA,
  ProgrammerEtatSysteme,
  ProgrammerDeclenchement,
  PreparerAcquisition,
  AcquerirTable,
  PreparerEmission,
  EmettreSorties,
  EcrireSA_Entier,
  LireEA_Entier,
  ProgrammerAccesRapide,
  nb_points
};

// Counts this call of `p` and tells whether it misbehaves, and how. A call
// that blocks never comes back from here.
std::optional<mode> appel(point p);

// The valeur item, when the configuration gives one.
std::optional<int64_t> valeur();

// The simulated library the calls are forwarded to, loaded by its absolute
// path with the fixture and released with it, so that it reads its own
// configuration at the same moment as it would when loaded by the driver. A
// library or an entry point that cannot be found ends the process with a
// line on standard error: the fixture cannot stand in for nothing.
class reelle {
 public:
  explicit reelle(const char* chemin);
  ~reelle();
  reelle(const reelle&) = delete;
  reelle& operator=(const reelle&) = delete;

  template <class F>
  F* entree(const char* nom) {
    F* f;
    void* adresse = chercher(nom);
    static_assert(sizeof f == sizeof adresse);
    __builtin_memcpy(&f, &adresse, sizeof f);
    return f;
  }

 private:
  void* chercher(const char* nom);
  void* dl_;
  const char* chemin_;
};

}  // namespace pannes

#endif
