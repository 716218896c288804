// Whole files for the tests: read and written as bytes, with nothing
// translated, so that what a test compares is what the program wrote.
#ifndef TESTS_COMMUN_FICHIERS_ESSAI_H
#define TESTS_COMMUN_FICHIERS_ESSAI_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fichiers_essai {

// What the file holds; empty when it cannot be read.
inline std::string lire_fichier(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void ecrire_fichier(const std::filesystem::path& chemin, const std::string& texte) {
  std::ofstream(chemin, std::ios::binary) << texte;
}

}  // namespace fichiers_essai

#endif
