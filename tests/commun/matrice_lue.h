// A console's reply read as a matrix by the end-to-end tests, apart from
// the console's own reader, so that what a test compares does not depend on
// the code it tests.
#ifndef TESTS_COMMUN_MATRICE_LUE_H
#define TESTS_COMMUN_MATRICE_LUE_H

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace matrice_lue {

using matrice = std::vector<std::vector<double>>;

// A list of lists of reals in InputForm ("{{1., 2.5*^-6}, {...}}"); none
// when the reply is anything else.
inline std::optional<matrice> lire_matrice(const std::string& texte) {
  matrice m;
  size_t i = 0;
  auto blancs = [&] {
    while (i < texte.size() && texte[i] == ' ') ++i;
  };
  auto attendre = [&](char c) {
    blancs();
    if (i >= texte.size() || texte[i] != c) return false;
    ++i;
    return true;
  };
  if (!attendre('{')) return std::nullopt;
  blancs();
  if (i < texte.size() && texte[i] == '}') return m;
  do {
    if (!attendre('{')) return std::nullopt;
    std::vector<double> ligne;
    blancs();
    if (i < texte.size() && texte[i] != '}') {
      do {
        blancs();
        size_t fin = texte.find_first_of(",}", i);
        if (fin == std::string::npos) return std::nullopt;
        std::string nombre = texte.substr(i, fin - i);
        if (auto p = nombre.find("*^"); p != std::string::npos) nombre.replace(p, 2, "e");
        char* reste = nullptr;
        ligne.push_back(std::strtod(nombre.c_str(), &reste));
        if (reste == nombre.c_str()) return std::nullopt;
        i = fin;
      } while (attendre(','));
    }
    if (!attendre('}')) return std::nullopt;
    m.push_back(ligne);
  } while (attendre(','));
  if (!attendre('}')) return std::nullopt;
  return m;
}

}  // namespace matrice_lue

#endif
