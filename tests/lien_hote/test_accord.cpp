// What link/accord.h joins, call by call, against functions declared with
// other types than the contract's: each case calls a stand-in that records
// what it received, as the host's library would receive it.
#include <gtest/gtest.h>

#include <cstring>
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
  gestionnaire_installe.fonction(nullptr, 1L << 40, -(1L << 40));
  EXPECT_EQ(message_recu, std::numeric_limits<int>::max());
  EXPECT_EQ(argument_recu, std::numeric_limits<int>::min());
}

}  // namespace
