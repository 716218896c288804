/*
 * Builds a one-line notice that a simulated unit is answering, and emits it unless a given
 * environment variable exists.
 */
#include "annonce.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace simulation {

std::string texte_annonce(const char* bibliotheque, const char* unite, const char* nom_variable) {
  return std::string(bibliotheque) + " : " + unite + " simulee, aucune mesure reelle (" +
         nom_variable + " non definie)";
}

bool annoncer_simulation(const char* bibliotheque, const char* unite, const char* nom_variable,
                         std::FILE* erreurs) {
  // Only existence is tested: a variable holding "0" silences the notice just as a full
  // configuration does.
  if (std::getenv(nom_variable)) return false;
  const std::string ligne = texte_annonce(bibliotheque, unite, nom_variable) + "\n";
  if (erreurs) {
    std::fputs(ligne.c_str(), erreurs);
    std::fflush(erreurs);
  }
#if defined(_WIN32)
  OutputDebugStringA(ligne.c_str());
#endif
  return true;
}

}  // namespace simulation
