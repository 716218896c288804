// What both OS halves of fichiers_systeme.h share.
#include "fichiers_systeme.h"

#include <cstdlib>

namespace console::systeme {

std::optional<std::string> chercher_programme(const std::string& nom) {
  const char* chemin = std::getenv("PATH");
  std::string reste = chemin && *chemin ? chemin : path_par_defaut;
  size_t debut = 0;
  // `<=` lets an empty last entry count: with "/bin:", debut reaches 5, the size, and the final
  // round tries ".". An empty entry stands for the current folder, as in the shell.
  while (debut <= reste.size()) {
    size_t fin = reste.find(separateur_path, debut);
    if (fin == std::string::npos) fin = reste.size();
    const std::string dossier = fin > debut ? reste.substr(debut, fin - debut) : std::string(".");
    std::string candidat = dossier + "/" + nom + suffixe_programme;
    if (executable(candidat)) return candidat;
    debut = fin + 1;
  }
  return std::nullopt;
}

}  // namespace console::systeme
