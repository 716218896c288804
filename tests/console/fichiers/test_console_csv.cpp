// CSV read back value for value, a table's titles, replies read as
// matrices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sauvegarde.h"
#include "expression_lue.h"

using namespace console;

namespace {

TEST(Sauvegarde, CsvRelitChaqueValeur) {
  // One row per channel. 0.00020250000000000002 and 1.0 / 3 come back unchanged only if enough
  // digits are written.
  const matrice temps = {{0, 1e-4, 2e-4}, {2.5e-6, 1.025e-4, 0.00020250000000000002}};
  const matrice tensions = {{-10, 0.1, 9.9951171875}, {1.0 / 3, -0.0, 1e-300}};
  std::vector<voie_acquise> voies(2);
  voies[0].numero = 0;
  // Channel numbers 0 and 3 differ from the positions 0 and 1, so a title built from the position
  // would show.
  voies[0].pleine_echelle = 10;
  voies[1].numero = 3;
  voies[1].pleine_echelle = 1;
  const tableau t = tableau_acquisition(temps, tensions, voies);
  char modele[] = "/tmp/console_csvXXXXXX";
  // mkstemp puts the unique name into modele and creates the file. Only the name is needed, so the
  // descriptor is closed and ecrire_csv writes over the empty file.
  int fd = mkstemp(modele);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string erreur;
  ASSERT_TRUE(ecrire_csv(modele, t, &erreur)) << erreur;
  std::ifstream f(modele);
  std::string ligne;
  std::getline(f, ligne);
  // Times differ between channels (the PCI card): one time column each.
  EXPECT_EQ(
      ligne,
      "temps entree 0 (s),entree 0 calibre 10 V (V),temps entree 3 (s),entree 3 calibre 1 V (V)");
  // Line r of the file is column r of the matrices, its cells ordered time, volts, time, volts: r
  // = 0 reads 0, -10, 2.5e-6, 1/3.
  for (size_t r = 0; r < 3; ++r) {
    ASSERT_TRUE(std::getline(f, ligne));
    std::vector<double> lus;
    std::stringstream cellules(ligne);
    for (std::string c; std::getline(cellules, c, ',');)
      lus.push_back(std::strtod(c.c_str(), nullptr));
    ASSERT_EQ(lus.size(), 4u) << ligne;
    // Exact equality, with no tolerance: strtod must give back the very value that was written.
    EXPECT_EQ(lus[0], temps[0][r]);
    EXPECT_EQ(lus[1], tensions[0][r]);
    EXPECT_EQ(lus[2], temps[1][r]);
    EXPECT_EQ(lus[3], tensions[1][r]);
  }
  EXPECT_FALSE(std::getline(f, ligne));
  std::remove(modele);
  // Shared times: one column.
  EXPECT_EQ(tableau_acquisition({{0, 1}, {0, 1}}, {{1, 2}, {3, 4}}, voies).titres,
            (std::vector<std::string>{"temps (s)", "entree 0 calibre 10 V (V)",
                                      "entree 3 calibre 1 V (V)"}));
  // A kept CanPaquet matrix: times then volts.
  EXPECT_EQ(tableau_garde({{0}, {0}, {1}, {2}}, voies).titres,
            (std::vector<std::string>{"temps entree 0 (s)", "temps entree 3 (s)",
                                      "entree 0 calibre 10 V (V)", "entree 3 calibre 1 V (V)"}));
  // The same table was written above, so only the missing folder can make this fail.
  EXPECT_FALSE(ecrire_csv("/nonexistent/f.csv", t, &erreur));
}

TEST(Sauvegarde, MatricesLues) {
  std::string erreur;
  // Integers and reals may be mixed in a row.
  EXPECT_EQ(lire_matrice(lu("{{1., 2}, {3., 4.}}"), &erreur), (matrice{{1, 2}, {3, 4}}));
  // A flat list reads as a matrix of one row.
  EXPECT_EQ(lire_matrice(lu("{-1.2, 2.5}"), &erreur), (matrice{{-1.2, 2.5}}));
  // Refused in turn: a lone number, an error reply, rows of unequal length, a symbol as a row and
  // a string as a cell.
  for (const char* refuse : {"1", "\"Erreur : aucune acquisition effectuee\"", "{{1.}, {2., 3.}}",
                             "{{1.}, x}", "{{\"a\"}}"})
    EXPECT_FALSE(lire_matrice(lu(refuse), &erreur).has_value()) << refuse;
}

}  // namespace
