// Configuration of a simulated unit: one environment variable holding
// "key=value" items separated by ';', read once when the library loads.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "signaux.h"

namespace simulation {

enum class rythme {
  reel,      // samples come at the programmed period in wall-clock time
  immediat,  // every sample is ready when asked for; time is the samples' own time
};

constexpr int nb_entrees = 8;

struct configuration {
  std::string journal;  // file the journal is appended to; empty: no journal
  bool present = true;  // what Present / SystemePresent answer
  rythme cadence = rythme::reel;
  std::array<source, nb_entrees> entrees{};  // e0..e7
  bool externe_jamais = false;               // externe=jamais
  double externe_apres = 0.0;  // externe=apres(S): seconds after the conversion starts
  bool muette = false;         // muette_apres given
  std::uint64_t muette_apres =
      0;                // input samples delivered per acquisition before the unit goes mute
  std::string rejouer;  // a recorder's trace to answer from instead of the model; empty: the model
  // Entry points that never return (sans_retour=LireFifo,LireRegistre): a
  // library stuck in a call, for the callers that must not wait for it.
  std::vector<std::string> sans_retour;
  bool ne_rend_pas(std::string_view point) const;
};

// The documented defaults: every input carries a different signal, so that a
// user sees at once which input a curve comes from.
//   e0 sinus(50,5)   e1 carre(20,2)      e2 triangle(10,8)   e3 constante(1.5)
//   e4 sinus(1000,0.5) e5 constante(-4)  e6 triangle(2,0.08) e7 carre(1,9)
configuration configuration_par_defaut();

// Reads `texte` item by item over `depart`. An unknown key or a malformed
// value writes one line on `erreurs` naming the variable, the key and the
// value, and leaves that item as it was in `depart`. Blanks around keys and
// values are ignored; empty items are skipped; a later item wins.
configuration lire_configuration(std::string_view texte, std::string_view nom_variable,
                                 const configuration& depart = configuration_par_defaut(),
                                 std::FILE* erreurs = stderr);

// The same, from the environment variable `nom_variable` (unset: `depart`).
configuration configuration_environnement(const char* nom_variable,
                                          const configuration& depart = configuration_par_defaut(),
                                          std::FILE* erreurs = stderr);

// Pieces of the parser, exposed for the units and their tests.
// A signal value as in eK=...; false when malformed (sortie stays as it was).
bool lire_source(std::string_view texte, source& sortie);
// A finite real in plain C syntax ("1.5", "-2", "1e-3"); nothing else around it.
bool lire_reel(std::string_view texte, double& sortie);

}  // namespace simulation
