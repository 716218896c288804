// The replies a session prints, read back from InputForm so that a test can
// tell a number, a matrix, a text and $Failed apart and compare frames.
#ifndef TESTS_PANNES_REPONSES_H
#define TESTS_PANNES_REPONSES_H

#include <optional>
#include <string>
#include <vector>

namespace pannes_essai {

struct valeur {
  enum genre { entier, reel, texte, liste, symbole, appel } g = symbole;
  double nombre = 0;             // entier, reel
  std::string chaine;            // texte; symbole and appel: the name
  std::vector<valeur> elements;  // liste; appel: the arguments
};

// One whole reply; none when it is not InputForm of these kinds.
std::optional<valeur> lire_reponse(const std::string& ligne);

bool est_nombre(const valeur& v);
// A clear text: "Erreur..." in printable ASCII, as the driver's messages are.
bool est_texte_clair(const valeur& v);
bool est_echec(const valeur& v);  // $Failed

using matrice = std::vector<std::vector<double>>;
// A list of lists of numbers (rows of any length, but all the same); a list
// of numbers is not a matrix.
std::optional<matrice> en_matrice(const valeur& v);
// A flat list of numbers.
std::optional<std::vector<double>> en_liste(const valeur& v);

}  // namespace pannes_essai

#endif
