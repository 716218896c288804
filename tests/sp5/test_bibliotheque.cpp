// The open against a missing library, an incomplete one, and one whose
// LireFifo claims more than it can have written. Each case is its own program,
// in a folder of its own with (or without) its own SP5.dll.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "can_etat.h"
#include "operations_sp5.h"

namespace {

class bibliotheque : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = ::testing::TempDir() + "faux_sp5_" + std::to_string(getpid()) + ".trace";
    std::remove(trace_.c_str());
    setenv("FAUX_SP5_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override { std::remove(trace_.c_str()); }
  std::vector<std::string> trace() const {
    std::ifstream f(trace_);
    std::vector<std::string> lignes;
    for (std::string l; std::getline(f, l);) lignes.push_back(l);
    return lignes;
  }
  std::unique_ptr<etat_can> record_ = std::make_unique<etat_can>();
  etat_can& e = *record_;
  std::string trace_;
};

#if defined(CAS_ABSENTE)

TEST_F(bibliotheque, introuvable) {
  EXPECT_EQ(sp5_ouvrir(e), 0);
  EXPECT_STREQ(e.message, "Erreur : SP5.dll introuvable");
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_EQ(sp5_fermer(e), 1);
}

#elif defined(CAS_INCOMPLETE)

// Refused before any entry point is called, and the library let go at once.
TEST_F(bibliotheque, incomplete) {
  e.nb_voies = 2;
  EXPECT_EQ(sp5_ouvrir(e), 0);
  EXPECT_STREQ(e.message, "Erreur : SP5.dll incomplet");
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_EQ(e.nb_voies, 2);
  EXPECT_EQ(trace(), (std::vector<std::string>{"charge", "decharge"}));
  EXPECT_EQ(sp5_config_echantillon(e, 10, 100), 0);
  EXPECT_STREQ(e.message, "Erreur : CAN non ouvert");
}

#elif defined(CAS_BAVARDE)

// LireFifo says 100000 words: only the 256 of the buffer, and only as many
// as are missing, are taken.
TEST_F(bibliotheque, lire_fifo_trop_genereux) {
  ASSERT_EQ(sp5_ouvrir(e), 1) << e.message;
  const int voie = 0;
  const double maximum = 10;
  ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 300), 1);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  ASSERT_EQ(e.nb_points, 300);
  // A claim is taken as at most one transfer: the words past it in the
  // buffer are stale, never samples.
  const int taille = e.taille_transfert;
  ASSERT_GT(taille, 0);
  ASSERT_LT(taille, 256);
  for (int i = 0; i < 300; ++i) {
    const int code = i % taille;
    EXPECT_EQ(e.tensions[static_cast<size_t>(i)], (code - 2048) / 2048.0 * 10) << i;
  }
  EXPECT_EQ(sp5_fermer(e), 1);
  const auto t = trace();
  EXPECT_EQ(t.front(), "charge");
  EXPECT_EQ(t.back(), "decharge");
}

#endif

}  // namespace
