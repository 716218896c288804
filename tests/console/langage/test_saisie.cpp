// Long replies shortened, and the `?name` and `x = ` forms.
#include <gtest/gtest.h>

#include <string>

#include "abrege.h"
#include "saisie.h"

using namespace console;

namespace {

TEST(Abrege, PremiersEtDerniersAvecLeCompte) {
  std::string l = "{{";
  for (int i = 0; i < 200; ++i) l += (i ? ", " : "") + std::to_string(i) + ".";
  l += "}, {1., 2.}}";
  std::string forme;
  // Three elements stay at each end, so 200 - 6 = 194 are counted as left out. The shape reported,
  // 2 x 200, takes the length of the first row although the second has two elements.
  EXPECT_EQ(abreger(l, &forme), "{{0., 1., 2., <<194>>, 197., 198., 199.}, {1., 2.}}");
  EXPECT_EQ(forme, "2 x 200");
  EXPECT_EQ(abreger("{1., 2.}"), "{1., 2.}");
}

TEST(Saisie, AideEtValeursGardees) {
  auto s = lire_saisie("  ?iCanOuvrir ");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->quoi, saisie::aide);
  EXPECT_EQ(s->nom, "iCanOuvrir");
  s = lire_saisie("?");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nom, "");
  s = lire_saisie("x1 = CanEntrees[]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->quoi, saisie::affectation);
  EXPECT_EQ(s->nom, "x1");
  // The text after the = is returned untrimmed, leading blank included.
  EXPECT_EQ(s->reste, " CanEntrees[]");
  // Only a single = after a leading name makes an assignment.
  for (const char* autre : {"x == 1", "CanEntrees[]", "\"a = b\"", "1 = 2", "f[x = 1]", ""})
    EXPECT_FALSE(lire_saisie(autre).has_value()) << autre;
}

}  // namespace
