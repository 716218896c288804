// The open against a missing library, an incomplete one, and one whose
// LireFifo claims more than it can have written. Each case is its own program,
// in a folder of its own with (or without) its own SP5.dll.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "can_etat.h"
#include "operations_sp5.h"
#include "temps_exacts.h"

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

// LireFifo says 100000 words, more than the transfer the driver programmed:
// the unit and the driver disagree about the transfer, so nothing it wrote
// can be placed in its frame. The acquisition ends at once with a text and
// no frame, never with the buffer's words taken as samples.
TEST_F(bibliotheque, lire_fifo_trop_genereux) {
  ASSERT_EQ(sp5_ouvrir(e), 1) << e.message;
  const int voie = 0;
  const double maximum = 10;
  ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 300), 1);
  EXPECT_EQ(sp5_acquerir(e), 0);
  EXPECT_STREQ(e.message,
               "Erreur : la centrale a envoye plus de mesures que prevu, acquisition interrompue");
  EXPECT_EQ(e.nb_points, 0);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
  EXPECT_EQ(e.en_cours.load(), 0);
  EXPECT_EQ(sp5_fermer(e), 1);
  const auto t = trace();
  EXPECT_EQ(t.front(), "charge");
  EXPECT_EQ(t.back(), "decharge");
}

#elif defined(CAS_DECOUPEE)

// Deliveries that are not whole frames give the frames a whole-transfer
// delivery gives: the position in the frame carries over, on every channel
// count, each channel on a range of its own (so that a word of a frame split
// across two deliveries decoded on another channel's range shows). A claim
// beyond what one transfer holds is a disagreement about the transfer: the
// acquisition ends there with a text, keeping the frames of the deliveries
// before it, and takes no word of the buffer as a sample.
TEST_F(bibliotheque, livraisons_decoupees) {
  struct cas {
    int mots;     // words per delivery (0: one whole transfer)
    int reclame;  // count claimed (0: the words written)
    int des;      // the first delivery that claims it
  };
  const cas CAS[] = {{0, 0, 0},    {1, 0, 0},    {3, 0, 0},  {7, 0, 0},
                     {0, 1000, 1}, {0, 1000, 2}, {0, 257, 3}};
  for (const cas& c : CAS) {
    for (int nv = 1; nv <= 8; ++nv) {
      SCOPED_TRACE("mots " + std::to_string(c.mots) + " reclame " + std::to_string(c.reclame) +
                   " des " + std::to_string(c.des) + " voies " + std::to_string(nv));
      setenv("FAUX_SP5_MOTS", std::to_string(c.mots).c_str(), 1);
      setenv("FAUX_SP5_RECLAME", std::to_string(c.reclame).c_str(), 1);
      setenv("FAUX_SP5_RECLAME_DES", std::to_string(c.des).c_str(), 1);
      ASSERT_EQ(sp5_ouvrir(e), 1) << e.message;
      // The maxima that choose the ranges of 10, 5, 1 and 0.1 V.
      const double MAXIMA[] = {10, 4, 0.5, 0.05};
      const double PLEINE_ECHELLE[] = {10, 5, 1, 0.1};
      int voies[8];
      double maxima[8];
      for (int v = 0; v < nv; ++v) {
        voies[v] = v;
        maxima[v] = MAXIMA[v % 4];
      }
      ASSERT_EQ(sp5_config_entrees(e, voies, nv, maxima, nv, nullptr, 0), 1) << e.message;
      ASSERT_EQ(sp5_config_echantillon(e, 20, 300), 1) << e.message;
      const int taille = e.taille_transfert;
      int points = e.nb_echantillons / nv;
      ASSERT_GT(points, 0);
      if (c.reclame > 0 && (c.des - 1) * taille < points * nv) {
        // Whole transfers before the claim; the frames they hold, no more.
        points = (c.des - 1) * taille / nv;
        EXPECT_EQ(sp5_acquerir(e), 0);
        EXPECT_STREQ(
            e.message,
            "Erreur : la centrale a envoye plus de mesures que prevu, acquisition interrompue");
      } else {
        ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
      }
      ASSERT_EQ(e.nb_points, points);
      ASSERT_EQ(e.nb_points_acquis.load(), points);
      bool egaux = true;
      for (int i = 0; i < points * nv && egaux; ++i) {
        const double tension = ((i % 4096) - 2048) / 2048.0 * PLEINE_ECHELLE[(i % nv) % 4];
        const double temps = temps_exact(i / nv, 200);
        egaux = e.tensions[static_cast<size_t>(i)] == tension &&
                e.temps[static_cast<size_t>(i)] == temps;
        EXPECT_TRUE(egaux) << "echantillon " << i;
      }
      EXPECT_EQ(sp5_fermer(e), 1);
    }
  }
}

#elif defined(CAS_COINCEE)

// Whether the stand-in says that its LireFifo is stuck (bounded wait).
bool dedans(const std::string& coince) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (access((coince + ".dedans").c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A background acquisition stuck inside the library holds the unit: a
// command that needs it answers, within its bound, that the unit does not
// answer, instead of waiting for ever; what needs no unit still answers.
TEST_F(bibliotheque, appel_coince_pendant_une_acquisition) {
  const std::string coince = trace_ + ".coince";
  std::remove((coince + ".dedans").c_str());
  { std::ofstream(coince.c_str()) << "1"; }
  setenv("FAUX_SP5_COINCE", coince.c_str(), 1);
  ASSERT_EQ(sp5_ouvrir(e), 1) << e.message;
  const int voie = 0;
  const double maximum = 10;
  ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 300), 1);
  ASSERT_EQ(sp5_lancer(e), 1) << e.message;
  ASSERT_TRUE(dedans(coince));
  const auto avant = std::chrono::steady_clock::now();
  EXPECT_EQ(sp5_ecrire(e, 1, 1.0, 0, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : le CAN ne repond pas");
  EXPECT_EQ(sp5_stopper_sorties(e, 1, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : le CAN ne repond pas");
  // A hang bound, generous: the two waits are bounded, not endless.
  EXPECT_LT(std::chrono::steady_clock::now() - avant, std::chrono::seconds(10));
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
  EXPECT_EQ(e.en_cours.load(), 1);
  // Released, the library answers nothing more and the silent-unit bound
  // ends the acquisition.
  std::remove(coince.c_str());
  std::remove((coince + ".dedans").c_str());
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (e.en_cours.load() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(e.en_cours.load(), 0);
  EXPECT_EQ(sp5_ecrire(e, 1, 1.0, 0, 0), 1);
  EXPECT_EQ(sp5_fermer(e), 1);
}

#endif

}  // namespace
