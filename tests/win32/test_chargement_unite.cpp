// What a unit library that does not load is called, and the driver's text
// made of it: each error Windows gives has its own reason, and the text
// says what Windows names (the missing library) or that it names nothing.
#include <gtest/gtest.h>

#include <string>

#include "chargement_unite.h"

using unite::echec_chargement;

namespace {

constexpr unite::textes_chargement TEXTES{"introuvable", "architecture", "dependance : ",
                                          "importation : ", "initialisation",
                                          "erreur Windows %d"};

struct cas {
  const char* nom;
  unite::raison_echec raison;
  const char* texte;
};

}  // namespace

TEST(ChargementUnite, EachLoaderErrorHasItsReason) {
  const struct {
    unsigned long erreur;
    echec_chargement sorte;
  } table[] = {
      {ERROR_BAD_EXE_FORMAT, echec_chargement::architecture},
      {ERROR_MOD_NOT_FOUND, echec_chargement::dependance},
      {ERROR_PROC_NOT_FOUND, echec_chargement::importation},
      {ERROR_DLL_INIT_FAILED, echec_chargement::initialisation},
      {5, echec_chargement::autre},
      {1455, echec_chargement::autre},
  };
  for (const auto& c : table) EXPECT_EQ(unite::sorte_echec(c.erreur), c.sorte) << c.erreur;
}

TEST(ChargementUnite, EachReasonHasItsText) {
  const cas table[] = {
      {"absent", {echec_chargement::introuvable, 126, {}}, "introuvable"},
      {"64 bits", {echec_chargement::architecture, 193, {}}, "architecture"},
      {"dependance nommee", {echec_chargement::dependance, 126, "MSVCR100.dll"},
       "dependance : MSVCR100.dll"},
      {"dependance inconnue", {echec_chargement::dependance, 126, {}},
       "dependance : (Windows ne dit pas laquelle)"},
      {"point importe", {echec_chargement::importation, 127, {}},
       "importation : (Windows ne dit pas lequel)"},
      {"initialisation", {echec_chargement::initialisation, 1114, {}}, "initialisation"},
      {"autre", {echec_chargement::autre, 5, {}}, "erreur Windows 5"},
  };
  for (const cas& c : table) EXPECT_EQ(unite::texte_echec(TEXTES, c.raison), c.texte) << c.nom;
}
