/*
 * Tries the folders of PATH in order and returns the first candidate that is a regular file, which
 * outside Windows must also be executable by this process.
 */
#include "sauvegarde.h"

#include <cstdlib>
#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace console {

std::optional<std::string> chercher_programme(const std::string& nom) {
  const char* chemin = std::getenv("PATH");
#if defined(_WIN32)
  const char separateur = ';';
  const std::string suffixe = ".exe";
  std::string reste = chemin ? chemin : "";
#else
  const char separateur = ':';
  const std::string suffixe;
  std::string reste = chemin && *chemin ? chemin : "/usr/local/bin:/usr/bin:/bin";
#endif
  size_t debut = 0;
  // The <= lets an empty last entry count: for "/a:" debut reaches 3, the length, and "." is still
  // tried.
  while (debut <= reste.size()) {
    size_t fin = reste.find(separateur, debut);
    if (fin == std::string::npos) fin = reste.size();
    // An empty entry stands for the current folder, so "/a::/b" tries "/a", "." and "/b".
    const std::string dossier = fin > debut ? reste.substr(debut, fin - debut) : std::string(".");
    std::string candidat = dossier + "/" + nom + suffixe;
#if defined(_WIN32)
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidat, ec)) return candidat;
#else
    struct stat s {};
    if (stat(candidat.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
        access(candidat.c_str(), X_OK) == 0)
      return candidat;
#endif
    debut = fin + 1;
  }
  return std::nullopt;
}

}  // namespace console
