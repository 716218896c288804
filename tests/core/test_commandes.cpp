// The command layer over a real loopback link: selection, forwarding,
// iCanFermer, iCanLire, and the refusals before any selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commandes.h"
#include "essai.h"
#include "lecteurs.h"

namespace {

class Commandes : public ::testing::Test {
 protected:
  void SetUp() override { remettre_a_zero(); }
  void TearDown() override { remettre_a_zero(); }
  static void installer(const operations_can_t& ensemble) { can_etat.operations_can = ensemble; }
};

void attendre_texte(const reponse& r, const std::string& texte) {
  ASSERT_EQ(r.genre, reponse::texte) << decrire(r);
  EXPECT_EQ(r.texte_, texte);
}
void attendre_entier(const reponse& r, long long v) {
  ASSERT_EQ(r.genre, reponse::entier) << decrire(r);
  EXPECT_EQ(r.entier_, v);
}

struct appel_transmis {
  int numero;
  std::vector<argument> arguments;
  std::string journal;  // what the operation must have received
};

// Every command that forwards to one slot, with arguments that show their
// order and exact values on the way through.
const std::vector<appel_transmis> appels_transmis = {
    {2, {LE({0, 1}), LR({10, 5}), LE({})}, "config_entrees {0,1} {10,5} {}"},
    {3, {E(1), E(2), R(0.5), E(1), E(-10), E(0), E(3)}, "config_trigger 1 2 0.5 1 -10 0 3"},
    {4, {R(10.5), E(100)}, "config_echantillon 10.5 100"},
    {5, {}, "acquerir"},
    {6, {}, "lancer"},
    {7, {LR({1, 2}), LR({3})}, "acquerir_avec_sorties {1,2} {3}"},
    {8, {LR({}), LR({-4.5})}, "lancer_avec_sorties {} {-4.5}"},
    {12, {E(1), R(2.5), LR({0.5, -0.5}), E(1)}, "config_sortie 1 2.5 {0.5,-0.5} 1"},
    {13, {E(1), E(0)}, "declencher_sorties 1 0"},
    {14, {E(0), E(1)}, "stopper_sorties 0 1"},
    {15, {LE({3, 1}), E(1)}, "activer_lecture {3,1} 1"},
    {17, {}, "desactiver_lecture"},
    {18, {E(1), R(-2.5), E(2), R(7.25)}, "ecrire 1 -2.5 2 7.25"},
};

TEST_F(Commandes, ChaqueCommandeTransmetSesArgumentsEtRepond1OuLeTexte) {
  installer(ensemble_a);
  // Only exactly 1 is a success: 0 and 2 both reply the text.
  for (int resultat : {1, 0, 2}) {
    for (const appel_transmis& a : appels_transmis) {
      SCOPED_TRACE("fonction " + std::to_string(a.numero) + ", resultat " +
                   std::to_string(resultat));
      journal.clear();
      reglage.resultat = resultat;
      const reponse r = appeler(a.numero, a.arguments);
      EXPECT_EQ(journal, std::vector<std::string>{a.journal});
      if (resultat == 1) {
        attendre_entier(r, 1);
      } else {
        attendre_texte(r, "Erreur : essai");
      }
    }
  }
}

// The link room lets another thread read the link only between these marks,
// so every operation must run inside them, and the reading of the arguments
// and the writing of the reply outside (the reply is checked after the marks
// are closed; the operation's line stands between them).
TEST_F(Commandes, ChaqueOperationCourtEntreLesMarquesDuLien) {
  installer(ensemble_a);
  debut_operation = [] { journal.push_back("debut"); };
  fin_operation = [] { journal.push_back("fin"); };
  std::vector<appel_transmis> appels = appels_transmis;
  appels.push_back({1, {}, "fermer"});
  appels.push_back({16, {}, "lire"});
  for (const appel_transmis& a : appels) {
    SCOPED_TRACE("fonction " + std::to_string(a.numero));
    installer(ensemble_a);
    journal.clear();
    const reponse r = appeler(a.numero, a.arguments);
    EXPECT_NE(r.genre, reponse::aucune) << decrire(r);
    EXPECT_EQ(journal, (std::vector<std::string>{"debut", a.journal, "fin"}));
  }
  // The selection too (a name it refuses calls no operation, but runs inside).
  journal.clear();
  attendre_texte(appeler(0, {S("Inconnu")}), "Erreur de nom du CAN : SysamSP5 ou SysamPCI");
  EXPECT_EQ(journal, (std::vector<std::string>{"debut", "fin"}));
  debut_operation = nullptr;
  fin_operation = nullptr;
}

TEST_F(Commandes, AvantToutChoixChaqueCommandeDuCanRepondNonOuvertSansRienAppeler) {
  remplir(can_etat, 2, 3);  // a close must not release these
  std::vector<appel_transmis> appels = appels_transmis;
  appels.push_back({1, {}, ""});
  appels.push_back({16, {}, ""});
  for (const appel_transmis& a : appels) {
    SCOPED_TRACE("fonction " + std::to_string(a.numero));
    attendre_texte(appeler(a.numero, a.arguments), TEXTE_NON_OUVERT);
  }
  EXPECT_TRUE(journal.empty());
  EXPECT_NE(can_etat.tensions, nullptr);
  EXPECT_NE(can_etat.temps, nullptr);
  // The retrieval calls no operation: it still serves what is held.
  EXPECT_EQ(appeler(9, {}).genre, reponse::tableau);
}

TEST_F(Commandes, LesNomsSontComparesOctetParOctet) {
  using namespace std::string_literals;
  struct cas {
    std::string nom;  // every byte, as the link gives it
    int resultat;
    const operations_can_t* installe;
  };
  // A NUL inside the name makes another name, not a shorter one.
  const cas table[] = {
      {"SysamSP5", 1, &ensemble_a},
      {"SysamPCI", 1, &ensemble_b},
      {"sysamSP5", 0, nullptr},
      {"SysamSP5 ", 0, nullptr},
      {" SysamSP5", 0, nullptr},
      {"SysamPCI\n", 0, nullptr},
      {"SysamSP", 0, nullptr},
      {"SYSAMPCI", 0, nullptr},
      {"", 0, nullptr},
      {"SysamSP5\0"s, 0, nullptr},
      {"SysamSP5\0anything"s, 0, nullptr},
      {"SysamPCI\0"s, 0, nullptr},
      {"\0SysamSP5"s, 0, nullptr},
  };
  for (const cas& c : table) {
    SCOPED_TRACE("nom \"" + c.nom + "\" (" + std::to_string(c.nom.size()) + " octets)");
    remettre_a_zero();
    installer(ensemble_b);  // an earlier selection
    remplir(can_etat, 3, 10);
    can_etat.ouvert = 1;
    can_etat.table_sortie.reset(new int16_t[4]());
    ecrire_message(can_etat, "Erreur : ancienne");

    EXPECT_EQ(selectionner_can(can_etat, c.nom.data(), c.nom.size(), ensemble_a, ensemble_b),
              c.resultat);
    // Released and reset whatever the name.
    EXPECT_EQ(can_etat.tensions, nullptr);
    EXPECT_EQ(can_etat.temps, nullptr);
    EXPECT_EQ(can_etat.table_sortie, nullptr);
    EXPECT_EQ(can_etat.nb_voies, 0);
    EXPECT_EQ(can_etat.nb_points, 0);
    if (c.installe != nullptr) {
      EXPECT_EQ(can_etat.operations_can.ouvrir, c.installe->ouvrir);
      EXPECT_EQ(journal,
                std::vector<std::string>{c.installe == &ensemble_a ? "ouvrir a" : "ouvrir b"});
      EXPECT_EQ(can_etat.ouvert, 1);
      EXPECT_STREQ(can_etat.message, "");
    } else {
      // The earlier set stays, closed.
      EXPECT_EQ(can_etat.operations_can.ouvrir, ensemble_b.ouvrir);
      EXPECT_EQ(can_etat.operations_can.lancer, ensemble_b.lancer);
      EXPECT_TRUE(journal.empty());
      EXPECT_EQ(can_etat.ouvert, 0);
      EXPECT_STREQ(can_etat.message, TEXTE_NOM_CAN);
    }
  }
}

TEST_F(Commandes, UneSelectionInstalleLesSeizeEmplacements) {
  installer(ensemble_b);
  ASSERT_EQ(selectionner_can(can_etat, "SysamSP5", ensemble_a, ensemble_b), 1);
  // ensemble_a and ensemble_b share every operation but ouvrir, so compare
  // the whole table with the set asked for.
  const operations_can_t& o = can_etat.operations_can;
  EXPECT_EQ(std::memcmp(&o, &ensemble_a, sizeof o), 0);
}

TEST_F(Commandes, UnOuvrirQuiEchoueLaisseLEnsembleInstalleEtFerme) {
  reglage.resultat = 0;
  reglage.texte = "Erreur : centrale sysamSP5 absente";
  EXPECT_EQ(selectionner_can(can_etat, "SysamSP5", ensemble_a, ensemble_b), 0);
  EXPECT_EQ(can_etat.operations_can.ouvrir, ensemble_a.ouvrir);
  EXPECT_EQ(can_etat.ouvert, 0);
  EXPECT_STREQ(can_etat.message, "Erreur : centrale sysamSP5 absente");
}

TEST_F(Commandes, UnNomRefuseParLeLienRepondLeTexteEtVideLesTampons) {
  installer(ensemble_a);
  remplir(can_etat, 3, 10);
  for (const char* nom : {"sysamSP5", "SysamSP5 "}) {
    attendre_texte(appeler(0, {S(nom)}), TEXTE_NOM_CAN);
  }
  attendre_texte(appeler(9, {}), TEXTE_AUCUNE_ACQUISITION);
  attendre_entier(appeler(11, {E(1)}), 0);
  // The set of the earlier selection answers, closed (here it just records).
  attendre_entier(appeler(5, {}), 1);
  EXPECT_EQ(journal, std::vector<std::string>{"acquerir"});
}

TEST_F(Commandes, UneSelectionPendantUneAcquisitionRefuseSansRienChanger) {
  installer(ensemble_a);
  remplir(can_etat, 3, 10);
  can_etat.ouvert = 1;
  can_etat.en_cours.store(1);
  for (const char* nom : {"SysamPCI", "SysamSP5", "inconnu"}) {
    attendre_texte(appeler(0, {S(nom)}), TEXTE_ACQUISITION_EN_COURS);
  }
  EXPECT_EQ(can_etat.operations_can.ouvrir, ensemble_a.ouvrir);
  EXPECT_NE(can_etat.tensions, nullptr);
  EXPECT_EQ(can_etat.nb_voies, 3);
  EXPECT_EQ(can_etat.nb_points, 10);
  EXPECT_EQ(can_etat.ouvert, 1);
  EXPECT_TRUE(journal.empty());
}

TEST_F(Commandes, FermerLibereLesTamponsSaufPendantUneAcquisition) {
  struct cas {
    int en_cours;
    int resultat;
    bool libere;
  };
  for (const cas& c : {cas{0, 1, true}, cas{0, 0, true}, cas{1, 1, false}}) {
    SCOPED_TRACE("en_cours " + std::to_string(c.en_cours) + ", fermer " +
                 std::to_string(c.resultat));
    remettre_a_zero();
    installer(ensemble_a);
    remplir(can_etat, 2, 5);
    can_etat.table_sortie.reset(new int16_t[3]());
    can_etat.en_cours.store(c.en_cours);
    reglage.resultat = c.resultat;
    const reponse r = appeler(1, {});
    EXPECT_EQ(journal, std::vector<std::string>{"fermer"});
    if (c.resultat == 1) {
      attendre_entier(r, 1);
    } else {
      attendre_texte(r, "Erreur : essai");
    }
    EXPECT_EQ(can_etat.tensions == nullptr, c.libere);
    EXPECT_EQ(can_etat.temps == nullptr, c.libere);
    EXPECT_EQ(can_etat.table_sortie == nullptr, c.libere);
    can_etat.en_cours.store(0);
    if (c.libere) {
      attendre_texte(appeler(9, {}), TEXTE_AUCUNE_ACQUISITION);
      attendre_texte(appeler(10, {}), TEXTE_AUCUNE_ACQUISITION);
      attendre_entier(appeler(11, {E(1)}), 0);
    } else {
      EXPECT_EQ(appeler(11, {E(1)}).dimensions, (std::vector<long>{4, 5}));
    }
  }
}

TEST_F(Commandes, LireRepondUneListePlateDesValeursLues) {
  installer(ensemble_a);
  struct cas {
    int nb_lecture;
    std::vector<double> attendu;
  };
  const cas table[] = {
      {2, {0.5, 1.0}},
      {0, {}},
      {8, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}},
      // A count the array cannot hold is never replied past the array.
      {12, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}},
      {-1, {}},
  };
  for (const cas& c : table) {
    SCOPED_TRACE("nb_voies_lecture " + std::to_string(c.nb_lecture));
    reglage.nb_lecture = c.nb_lecture;
    const reponse r = appeler(16, {});
    ASSERT_EQ(r.genre, reponse::tableau) << decrire(r);
    EXPECT_EQ(r.dimensions, std::vector<long>{static_cast<long>(c.attendu.size())});
    EXPECT_EQ(r.valeurs, c.attendu);
  }
  reglage.resultat = 0;
  reglage.texte = "Erreur : lecture directe non activee";
  attendre_texte(appeler(16, {}), "Erreur : lecture directe non activee");
}

TEST_F(Commandes, LeMessageEstRenduTelQuelEtBorne) {
  installer(ensemble_a);
  reglage.resultat = 0;
  struct cas {
    std::string texte;
    std::string attendu;
  };
  const cas table[] = {
      {"Erreur : %s%n%d", "Erreur : %s%n%d"},
      {std::string(199, 'x'), std::string(199, 'x')},
      {std::string(500, 'y'), std::string(199, 'y')},
      {"", ""},
  };
  for (const cas& c : table) {
    reglage.texte = c.texte;
    attendre_texte(appeler(5, {}), c.attendu);
  }
  // A later success does not clear it.
  reglage.resultat = 1;
  attendre_entier(appeler(5, {}), 1);
  EXPECT_STREQ(can_etat.message, "");
  reglage.resultat = 0;
  reglage.texte = "Erreur : reste";
  appeler(5, {});
  reglage.resultat = 1;
  attendre_entier(appeler(5, {}), 1);
  EXPECT_STREQ(can_etat.message, "Erreur : reste");
}

TEST_F(Commandes, UnArgumentIlisibleDonneFailedSansRienAppeler) {
  installer(ensemble_a);
  const std::vector<appel_transmis> illisibles = {
      {0, {E(3)}, ""},
      {2, {LE({0, 1}), LX({10}, "x"), LE({})}, ""},  // a string in the real list
      {2, {LR({0.5}), LR({10}), LE({})}, ""},        // reals where integers go
      {3, {E(1), E(2), S("x"), E(1), E(0), E(0), E(0)}, ""},
      {4, {R(1), R(2)}, ""},
      {11, {R(1.5)}, ""},
      {12, {E(1), R(1), LX({1}, "x"), E(0)}, ""},
      {15, {LE({0}), R(1)}, ""},
  };
  for (const appel_transmis& a : illisibles) {
    SCOPED_TRACE("fonction " + std::to_string(a.numero));
    const reponse r = appeler(a.numero, a.arguments);
    ASSERT_EQ(r.genre, reponse::symbole) << decrire(r);
    EXPECT_EQ(r.texte_, "$Failed");
  }
  EXPECT_TRUE(journal.empty());
  // The link goes on serving afterwards.
  attendre_entier(appeler(2, {LE({0}), LR({10}), LE({})}), 1);
}

}  // namespace
