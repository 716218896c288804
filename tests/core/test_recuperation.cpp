// CanEntrees, CanTemps and CanPaquet over a real loopback link.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "commandes.h"
#include "essai.h"

namespace {

constexpr int ENTREES = 9, TEMPS = 10, PAQUET = 11;

// The commands work on the global can_etat, so it is reset on both sides of a test: before, to
// start from a known state, and after, so that buffers and operations don't carry over.
class Recuperation : public ::testing::Test {
 protected:
  void SetUp() override {
    remettre_a_zero();
    can_etat.operations_can = ensemble_a;
  }
  void TearDown() override { remettre_a_zero(); }
};

// Checks a channel-major matrix of `voies` rows per block against the test
// values: block 0 (and 1 for CanPaquet) from frame `premiere` (0-based).
void verifier(const reponse& r, int voies, int premiere, int colonnes, bool paquet,
              bool tensions = true) {
  // A fatal assertion returns from this helper only; the calling test carries on with its next
  // line.
  ASSERT_EQ(r.genre, reponse::tableau) << decrire(r);
  // Checked before the loops because they index by these dimensions. With zero columns the loops
  // do nothing and this is the whole check.
  ASSERT_EQ(r.dimensions, (std::vector<long>{(paquet ? 2 : 1) * voies, colonnes}));
  for (int j = 0; j < voies; ++j) {
    for (int c = 0; c < colonnes; ++c) {
      const int i = premiere + c;
      // A packet stacks two blocks of `voies` rows: with three channels, row 1 is the times of
      // channel 1 and row 4 its voltages. `tensions` has no effect here, as both kinds are
      // checked.
      if (paquet) {
        ASSERT_EQ(r.a(j, c), temps_attendu(j, i)) << "ligne " << j << " colonne " << c;
        ASSERT_EQ(r.a(voies + j, c), tension_attendue(j, i)) << "ligne " << voies + j;
      } else {
        ASSERT_EQ(r.a(j, c), tensions ? tension_attendue(j, i) : temps_attendu(j, i))
            << "ligne " << j << " colonne " << c;
      }
    }
  }
}

void attendre_aucune(const reponse& r) {
  ASSERT_EQ(r.genre, reponse::texte) << decrire(r);
  EXPECT_EQ(r.texte_, TEXTE_AUCUNE_ACQUISITION);
  // The text must also be left in the state's message, not just sent as the reply.
  EXPECT_STREQ(can_etat.message, TEXTE_AUCUNE_ACQUISITION);
}

void attendre_zero(const reponse& r) {
  ASSERT_EQ(r.genre, reponse::entier) << decrire(r);
  EXPECT_EQ(r.entier_, 0);
}

TEST_F(Recuperation, AvantTouteAcquisition) {
  attendre_aucune(appeler(ENTREES, {}));
  attendre_aucune(appeler(TEMPS, {}));
  // With no buffers the answer is the integer 0 for p at both integer extremes too, where
  // computing p - 1 or a column count could overflow.
  for (int p : {INT_MIN, -1, 0, 1, 2, INT_MAX}) attendre_zero(appeler(PAQUET, {E(p)}));
}

TEST_F(Recuperation, TroisVoiesCentPoints) {
  ASSERT_EQ(appeler(5, {}).entier_, 1);  // the test set's acquerir: 3 x 100
  const reponse entrees = appeler(ENTREES, {});
  const reponse temps = appeler(TEMPS, {});
  const reponse paquet = appeler(PAQUET, {E(1)});
  verifier(entrees, 3, 0, 100, false, true);
  verifier(temps, 3, 0, 100, false, false);
  verifier(paquet, 3, 0, 100, true);
  // The first three rows are CanTemps, the last three CanEntrees.
  const std::size_t moitie = paquet.valeurs.size() / 2;
  // Rows are stored one after the other, so half of the 6 x 100 = 600 values is exactly the first
  // three rows.
  EXPECT_EQ(std::vector<double>(paquet.valeurs.begin(), paquet.valeurs.begin() + moitie),
            temps.valeurs);
  EXPECT_EQ(std::vector<double>(paquet.valeurs.begin() + moitie, paquet.valeurs.end()),
            entrees.valeurs);
}

TEST_F(Recuperation, PaquetSelonLaPremiereTrame) {
  remplir(can_etat, 2, 5);  // n = 5 complete frames of two positions
  // The expected column count is n - max(p, 1) + 1: with n = 5, p = 2 gives 4, p = 5 gives 1 and p
  // = 6 gives 0. A p below 1 counts as 1.
  struct cas {
    int p;
    int colonnes;  // 0: the integer 0
  };
  const cas table[] = {
      {INT_MIN, 5}, {-3, 5},      {0, 5}, {1, 5}, {2, 4}, {4, 2},  // the example: frames 4 and 5
      {5, 1},                                                      // p = n
      {6, 0},                                                      // p = n + 1
      {7, 0},       {INT_MAX, 0},
  };
  for (const cas& c : table) {
    SCOPED_TRACE("p = " + std::to_string(c.p));
    const reponse r = appeler(PAQUET, {E(c.p)});
    if (c.colonnes == 0) {
      attendre_zero(r);
    } else {
      // p is 1-based and frames are 0-based; testing p first also keeps INT_MIN out of the
      // subtraction.
      const int premiere = c.p < 1 ? 0 : c.p - 1;
      verifier(r, 2, premiere, c.colonnes, true);
    }
  }
  // The example, spelt out: times of position 0 then 1, voltages of 0 then 1.
  const reponse r = appeler(PAQUET, {E(4)});
  // p = 4 of 5 leaves frames 3 and 4 in 0-based terms, for two channels, so 2 x 2 x 2 = 8 values,
  // with time varying fastest.
  EXPECT_EQ(r.valeurs, (std::vector<double>{temps_attendu(0, 3), temps_attendu(0, 4),
                                            temps_attendu(1, 3), temps_attendu(1, 4),
                                            tension_attendue(0, 3), tension_attendue(0, 4),
                                            tension_attendue(1, 3), tension_attendue(1, 4)}));
}

TEST_F(Recuperation, LesTamponsDisparaissentApresUneSelectionOuUneFermeture) {
  struct cas {
    const char* nom;
    std::vector<argument> arguments;
    int numero;
  };
  const cas table[] = {
      {"selection refusee", {S("SysamPC")}, 0},
      {"fermeture", {}, 1},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    // Filled again for each case because the command under test makes the data unavailable. The
    // check that follows proves there was something to lose.
    remplir(can_etat, 3, 100);
    verifier(appeler(ENTREES, {}), 3, 0, 100, false);
    appeler(c.numero, c.arguments);
    attendre_aucune(appeler(ENTREES, {}));
    attendre_aucune(appeler(TEMPS, {}));
    attendre_zero(appeler(PAQUET, {E(1)}));
    // Puts the tests' operations back, whatever the command did to that pointer, for the next
    // case.
    can_etat.operations_can = ensemble_a;
  }
  // A valid selection, through the tests' sets.
  remplir(can_etat, 3, 100);
  // Called directly so that the tests' two sets can be passed in place of those the command would
  // use.
  ASSERT_EQ(selectionner_can(can_etat, "SysamPCI", ensemble_a, ensemble_b), 1);
  attendre_aucune(appeler(ENTREES, {}));
  attendre_zero(appeler(PAQUET, {E(1)}));
}

// Zero frames acquired differs from nothing acquired: the two matrix commands give 3 x 0, not the
// text. CanPaquet gives 0, since even the first frame is past the end.
TEST_F(Recuperation, UneAcquisitionDeZeroTrameTientDesDonneesVides) {
  reglage.voies = 3;
  reglage.trames = 0;
  ASSERT_EQ(appeler(5, {}).entier_, 1);
  for (int numero : {ENTREES, TEMPS}) {
    const reponse r = appeler(numero, {});
    ASSERT_EQ(r.genre, reponse::tableau) << decrire(r);
    EXPECT_EQ(r.dimensions, (std::vector<long>{3, 0}));
    EXPECT_TRUE(r.valeurs.empty());
  }
  for (int p : {0, 1}) attendre_zero(appeler(PAQUET, {E(p)}));
}

TEST_F(Recuperation, UneReconfigurationNeFaitJamaisLireAuDelaDesTampons) {
  ASSERT_EQ(appeler(5, {}).entier_, 1);  // 3 x 100
  // More channels and more points than the buffers hold.
  ASSERT_EQ(appeler(2, {LE({0, 1, 2, 3, 4, 5, 6, 7}), LR({}), LE({})}).entier_, 1);
  ASSERT_EQ(appeler(4, {R(10), E(100000)}).entier_, 1);
  ASSERT_EQ(can_etat.nb_voies, 8);
  ASSERT_EQ(can_etat.nb_points, 100000);
  // The configured shape is now 8 x 100000 and the acquired count agrees with it, so only the size
  // of the buffers can hold the replies to 3 x 100. Using the configured 8 as the row stride would
  // also misplace the values.
  can_etat.nb_points_acquis.store(100000);
  verifier(appeler(ENTREES, {}), 3, 0, 100, false, true);
  verifier(appeler(TEMPS, {}), 3, 0, 100, false, false);
  verifier(appeler(PAQUET, {E(1)}), 3, 0, 100, true);
  // Fewer channels and points: the rows keep the buffers' layout; the
  // columns follow the point count, now below what is held.
  ASSERT_EQ(appeler(2, {LE({0}), LR({}), LE({})}).entier_, 1);
  ASSERT_EQ(appeler(4, {R(10), E(10)}).entier_, 1);
  verifier(appeler(ENTREES, {}), 3, 0, 10, false, true);
  // A negative point count must give zero columns, not a negative dimension.
  ASSERT_EQ(appeler(4, {R(10), E(-5)}).entier_, 1);
  verifier(appeler(ENTREES, {}), 3, 0, 0, false, true);
}

TEST_F(Recuperation, PendantUneAcquisitionSeulesLesTramesCompletesSontRendues) {
  remplir(can_etat, 3, 100);  // room for 100 frames
  // While this is set, the replies are expected to follow the acquired count.
  can_etat.en_cours.store(1);
  struct cas {
    int acquises;
    int colonnes;
  };
  // The last case announces 150 frames where there is room for 100, and must be cut to 100.
  for (const cas& c : {cas{0, 0}, cas{1, 1}, cas{40, 40}, cas{100, 100}, cas{150, 100}}) {
    SCOPED_TRACE("acquises " + std::to_string(c.acquises));
    can_etat.nb_points_acquis.store(c.acquises, std::memory_order_release);
    verifier(appeler(ENTREES, {}), 3, 0, c.colonnes, false, true);
    verifier(appeler(TEMPS, {}), 3, 0, c.colonnes, false, false);
    // With no complete frame the matrix commands give an empty 3 x 0 array, while CanPaquet gives
    // the integer 0.
    if (c.colonnes == 0) {
      attendre_zero(appeler(PAQUET, {E(1)}));
    } else {
      verifier(appeler(PAQUET, {E(1)}), 3, 0, c.colonnes, true);
    }
  }
}

TEST_F(Recuperation, SansMemoirePourLaReponseUnTexteClair) {
  remplir(can_etat, 3, 100);
  // Returns a null pointer, as a failed allocation would, so each of the three commands takes its
  // out-of-memory path.
  allocateur_reponse = [](std::size_t) { return std::unique_ptr<double[]>(); };
  for (const auto& [numero, arguments] : std::vector<std::pair<int, std::vector<argument>>>{
           {ENTREES, {}}, {TEMPS, {}}, {PAQUET, {E(1)}}}) {
    SCOPED_TRACE("fonction " + std::to_string(numero));
    const reponse r = appeler(numero, arguments);
    ASSERT_EQ(r.genre, reponse::texte) << decrire(r);
    EXPECT_EQ(r.texte_, TEXTE_MEMOIRE_REPONSE);
    EXPECT_STREQ(can_etat.message, TEXTE_MEMOIRE_REPONSE);
  }
  allocateur_reponse = allouer_reponse_par_defaut;
  // The buffers must have survived the three failed replies: the same data is read once an
  // allocation succeeds.
  verifier(appeler(ENTREES, {}), 3, 0, 100, false);
}

}  // namespace
