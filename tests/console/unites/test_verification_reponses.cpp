// Verifier before replies of the wrong shape, through its seam (the call
// that reaches the driver): a direct reading that is not eight numbers, an
// acquisition that is not eight rows of numbers. The step fails with the
// reply in the report, nothing past the reply is read, and the unit is
// closed.
#include <gtest/gtest.h>

#include <string>

#include "expression.h"
#include "verification.h"

using namespace console;

namespace {

TEST(VerificationReponses, UneReponseDeTravers) {
  struct cas {
    const char* appel;    // the call whose reply is the case's
    const char* reponse;  // that reply, every other call answering 1
    const char* etape;
  };
  const char* const huit = "{0., 0., 0., 0., 0., 0., 0., 0.}";
  const cas table[] = {
      {"iCanLire", "{1., 2.}", "lecture directe"},
      {"iCanLire", "{}", "lecture directe"},
      {"iCanLire", "{0., 0., 0., 0., 0., 0., 0., 0., 0.}", "lecture directe"},
      {"iCanLire", "{{0., 0., 0., 0., 0., 0., 0., 0.}}", "lecture directe"},
      {"iCanLire", "{0., x, 0., 0., 0., 0., 0., 0.}", "lecture directe"},
      {"CanEntrees", "{{0., 1.}, {0., 1.}}", "acquisition"},
      {"CanEntrees", huit, "acquisition"},
      {"CanEntrees", "{{0.}, {0., 1.}, {0.}, {0.}, {0.}, {0.}, {0.}, {0.}}", "acquisition"},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(std::string(c.appel) + " " + c.reponse);
    bool ferme = false;
    const appel_verification appeler = [&](const expression& e) {
      if (e.est_appel(c.appel)) return *lire_expression(c.reponse);
      if (e.est_appel("iCanLire")) return *lire_expression(huit);
      ferme = ferme || e.est_appel("iCanFermer");
      return expression::entier(1);
    };
    const auto r = verifier_unite("SysamPCI", appeler, [] { return false; });
    EXPECT_FALSE(r.bon);
    std::string rapport;
    for (const std::string& l : r.lignes) rapport += l + "\n";
    const std::string texte = ecrire(*lire_expression(c.reponse));
    EXPECT_NE(rapport.find("\n  " + std::string(c.etape) + " : " + texte + "\n"), std::string::npos)
        << rapport;
    EXPECT_NE(rapport.find("Verdict : ECHEC, " + std::string(c.etape) + " refusee (" + texte + ")"),
              std::string::npos)
        << rapport;
    EXPECT_TRUE(ferme);
  }
}

// Whichever call the unit refuses, the check fails and its last call closes
// the unit (outputs put back to 0 V refused included).
TEST(VerificationReponses, UnRefusFermeLUnite) {
  const char* const huit = "{0., 0., 0., 0., 0., 0., 0., 0.}";
  for (const char* unite : {"SysamSP5", "SysamPCI"})
    for (const char* refuse :
         {"iCanOuvrir", "iCanConfigEntrees", "iCanLire", "iCanEcrire", "iCanConfigEchantillon",
          "iCanConfigTrigger", "iCanAcquerir", "iCanAcquerirAvecSorties", "iCanActiverLecture",
          "iCanDesactiverLecture", "CanEntrees"}) {
      SCOPED_TRACE(std::string(unite) + ", " + refuse + " refuse");
      std::string dernier;
      const appel_verification appeler = [&](const expression& e) {
        dernier = e.nom_tete();
        if (e.est_appel(refuse)) return expression::chaine("Erreur : refus d'essai");
        if (e.est_appel("iCanLire")) return *lire_expression(huit);
        return expression::entier(1);
      };
      const auto r = verifier_unite(unite, appeler, [] { return false; });
      EXPECT_FALSE(r.bon);
      EXPECT_EQ(dernier, "iCanFermer");
    }
}

}  // namespace
