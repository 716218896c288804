// What link/accord.h joins, call by call, against functions declared with
// other types than the contract's: each case calls a stand-in that records
// what it received, as the host's library would receive it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "accord.h"

namespace {

struct lien_essai;
using LIEN = lien_essai*;

std::string recu;

// Declared as a header might: counts int, no const, long codes.
extern "C" int mettre_caracteres(LIEN, int restants, char* caracteres, int n) {
  recu = std::to_string(restants) + " " + std::string(caracteres, static_cast<std::size_t>(n));
  return 1;
}
extern "C" int lire_liste(LIEN, int** elements, int* n) {
  static int liste[3] = {4, 5, 6};
  *elements = liste;
  *n = 3;
  return 1;
}
extern "C" int lire_texte(LIEN, char** texte) {
  static char t[] = "SysamSP5";
  *texte = t;
  return 1;
}
extern "C" long erreur_longue(LIEN) { return 1L << 40; }
extern "C" int dimensions(LIEN, const int* d, int profondeur) {
  recu = std::to_string(profondeur) + ":" + std::to_string(d[0]) + "x" + std::to_string(d[1]);
  return 1;
}

TEST(Accord, ArgumentsEtSorties) {
  const unsigned char texte[] = "abcdef";
  recu.clear();
  EXPECT_EQ((accord::appeler<&mettre_caracteres, int>(nullptr, 2L, texte, 4L)), 1);
  EXPECT_EQ(recu, "2 abcd");
  // A count that does not fit: the call is not made, and it fails.
  recu.clear();
  EXPECT_EQ((accord::appeler<&mettre_caracteres, int>(nullptr, 1L << 40, texte, 4L)), 0);
  EXPECT_EQ(recu, "");

  int* elements = nullptr;
  long n = -1;
  EXPECT_EQ((accord::appeler<&lire_liste, int>(nullptr, &elements, &n)), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(elements[2], 6);

  const char* nom = nullptr;
  EXPECT_EQ((accord::appeler<&lire_texte, int>(nullptr, &nom)), 1);
  EXPECT_STREQ(nom, "SysamSP5");

  // An error code that does not fit stays an error.
  EXPECT_EQ((accord::appeler<&erreur_longue, int>(nullptr)), std::numeric_limits<int>::max());

  const long d[2] = {3, 4000};
  EXPECT_EQ((accord::appeler<&dimensions, int>(nullptr, accord::tableau<const long>{d, 2}, 2L)), 1);
  EXPECT_EQ(recu, "2:3x4000");
}

// The edges of a 32-bit int, for a long of the contract met with a header's
// int, and for a header's long given back as the contract's int.
constexpr long int_max = std::numeric_limits<int>::max();
constexpr long int_min = std::numeric_limits<int>::min();

extern "C" int prendre_compte(LIEN, int n) {
  recu = std::to_string(n);
  return 1;
}
long rendu_long = 0;
extern "C" long rendre_long(LIEN) { return rendu_long; }
extern "C" int sortie_longue(LIEN, long* valeur) {
  *valeur = rendu_long;
  return 1;
}

TEST(Accord, BordsDesLargeurs) {
  struct cas {
    long valeur;
    bool tient;  // in an int
    int sature;  // the int a result or a handler's argument becomes
  };
  const cas table[] = {
      {0, true, 0},
      {-1, true, -1},
      {int_max, true, std::numeric_limits<int>::max()},
      {int_min, true, std::numeric_limits<int>::min()},
      {int_max + 1, false, std::numeric_limits<int>::max()},
      {int_min - 1, false, std::numeric_limits<int>::min()},
      {1L << 40, false, std::numeric_limits<int>::max()},
      {-(1L << 40), false, std::numeric_limits<int>::min()},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.valeur);
    // An argument: passed as it is, or the call not made and failed.
    recu = "pas d'appel";
    EXPECT_EQ((accord::appeler<&prendre_compte, int>(nullptr, c.valeur)), c.tient ? 1 : 0);
    EXPECT_EQ(recu, c.tient ? std::to_string(c.valeur) : "pas d'appel");
    // A result: saturated, never cut (an error code never becomes 0).
    rendu_long = c.valeur;
    EXPECT_EQ((accord::appeler<&rendre_long, int>(nullptr)), c.sature);
    // An output: copied back when it fits; otherwise the call fails and the
    // caller's variable keeps its value.
    int sortie = 12345;
    EXPECT_EQ((accord::appeler<&sortie_longue, int>(nullptr, &sortie)), c.tient ? 1 : 0);
    EXPECT_EQ(sortie, c.tient ? static_cast<int>(c.valeur) : 12345);
    // The dimensions of an array: one that does not fit fails the call.
    const long d[2] = {2, c.valeur};
    recu = "pas d'appel";
    EXPECT_EQ((accord::appeler<&dimensions, int>(nullptr, accord::tableau<const long>{d, 2}, 2L)),
              c.tient ? 1 : 0);
    EXPECT_EQ(recu, c.tient ? "2:2x" + std::to_string(c.valeur) : "pas d'appel");
  }
}

// The callbacks: the installer keeps what it got; the test calls it as the
// library would.
using attente_longue = long (*)(LIEN, void*);
attente_longue attente_installee = nullptr;
extern "C" int installer_attente(LIEN, attente_longue f) {
  attente_installee = f;
  return 1;
}
struct objet_gestionnaire {
  void (*fonction)(LIEN, long, long);
};
objet_gestionnaire gestionnaire_installe{};
extern "C" int installer_gestionnaire(LIEN, objet_gestionnaire o) {
  gestionnaire_installe = o;
  return 1;
}

int appels_attente = 0;
int attente_du_programme(LIEN, void*) { return ++appels_attente; }
int message_recu = 0, argument_recu = 0;
void gestionnaire_du_programme(LIEN, int message, int argument) {
  message_recu = message;
  argument_recu = argument;
}

TEST(Accord, RappelsDuTypeDeclare) {
  ASSERT_EQ((accord::appeler<&installer_attente, int>(nullptr, &attente_du_programme)), 1);
  ASSERT_NE(attente_installee, nullptr);
  EXPECT_EQ(attente_installee(nullptr, nullptr), 1L);
  EXPECT_EQ(attente_installee(nullptr, nullptr), 2L);

  ASSERT_EQ((accord::appeler<&installer_gestionnaire, int>(nullptr, &gestionnaire_du_programme)), 1);
  ASSERT_NE(gestionnaire_installe.fonction, nullptr);
  gestionnaire_installe.fonction(nullptr, 1, 7);
  EXPECT_EQ(message_recu, 1);
  EXPECT_EQ(argument_recu, 7);
  // A value the program's int cannot hold arrives saturated, not cut.
  const std::pair<long, int> bords[] = {{int_max + 1, std::numeric_limits<int>::max()},
                                        {1L << 40, std::numeric_limits<int>::max()},
                                        {int_min - 1, std::numeric_limits<int>::min()},
                                        {-3, -3}};
  for (const auto& [longue, attendue] : bords) {
    gestionnaire_installe.fonction(nullptr, longue, 5);
    EXPECT_EQ(message_recu, attendue) << longue;
    EXPECT_EQ(argument_recu, 5) << longue;
    gestionnaire_installe.fonction(nullptr, 2, longue);
    EXPECT_EQ(message_recu, 2) << longue;
    EXPECT_EQ(argument_recu, attendue) << longue;
  }
}

}  // namespace
