// A simulated unit carries the vendor library's file name, so a copy put
// where the vendor's library belongs would answer "present" and deliver
// volts no instrument measured. Loaded without its configuration variable
// (what a lab's machine has), it says so once, where a user can see it.
#pragma once

#include <cstdio>
#include <string>

namespace simulation {

// The line said: "SP5.dll : unite simulee, aucune mesure reelle
// (SP5_SIMULATION non definie)".
std::string texte_annonce(const char* bibliotheque, const char* unite, const char* nom_variable);

// When `nom_variable` is not set: writes texte_annonce on `erreurs` and, on
// Windows, to the debugger (OutputDebugStringA: a GUI program's standard
// error usually goes nowhere). Returns whether it said it. Called once per
// load, from the library's load path.
bool annoncer_simulation(const char* bibliotheque, const char* unite, const char* nom_variable,
                         std::FILE* erreurs = stderr);

}  // namespace simulation
