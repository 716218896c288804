// The texts' table fills in what a call site gives, in order.
#include <gtest/gtest.h>

#include "textes_console.h"

namespace {

using console::textes::dire;

TEST(TextesConsole, ChaqueTrouRecoitSaValeurDansLOrdre) {
  struct cas {
    const char* modele;
    std::initializer_list<std::string_view> valeurs;
    const char* attendu;
  };
  const cas table[] = {
      {"Erreur : {} : {}", {"f.m", "No such file"}, "Erreur : f.m : No such file"},
      {"sans trou", {"ignore"}, "sans trou"},
      // A value holding "{}" is not filled in again.
      {"a {} b {}", {"{}", "x"}, "a {} b x"},
      // More holes than values: the rest stay as written.
      {"{} et {}", {"un"}, "un et {}"},
      {"{", {"x"}, "{"},
      {"", {}, ""},
  };
  for (const cas& c : table) EXPECT_EQ(dire(c.modele, c.valeurs), c.attendu) << c.modele;
  EXPECT_EQ(dire(console::textes::LIGNE_TROP_LONGUE, {"67108864"}),
            "Erreur : ligne de plus de 67108864 caracteres");
}

}  // namespace
