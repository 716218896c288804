// The card's AcquerirTable lasts as long as the acquisition: it runs on the
// card's thread, and meanwhile the link's thread must go on looking at its
// window and its link. In-process
// against the simulated card in real time, with a question of our own in
// resultat_attendu's place counting the looks from this thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "operations_pci.h"

namespace {

std::thread::id fil_du_test;
std::atomic<int> regards{0};
std::atomic<int> regards_ailleurs{0};
std::atomic<bool> repondre{true};

bool question() {
  if (std::this_thread::get_id() == fil_du_test) {
    regards.fetch_add(1);
  } else {
    regards_ailleurs.fetch_add(1);
  }
  return repondre.load();
}

class PciFil : public ::testing::Test {
 protected:
  void SetUp() override {
    fil_du_test = std::this_thread::get_id();
    regards = 0;
    regards_ailleurs = 0;
    repondre = true;
    setenv("SYSAMPCI_SIMULATION", "rythme=reel;e0=constante(2.5)", 1);
    ASSERT_EQ(pci_ouvrir(e), 1);
    const int voies[] = {0};
    const double max[] = {10};
    ASSERT_EQ(pci_config_entrees(e, voies, 1, max, 1, nullptr, 0), 1);
    // 300 frames 1 ms apart: 0.3 s inside AcquerirTable.
    ASSERT_EQ(pci_config_echantillon(e, 1000, 300), 1);
    installer_resultat_attendu(question);
  }
  void TearDown() override {
    installer_resultat_attendu(nullptr);
    pci_fermer(e);
  }
  std::unique_ptr<etat_can> record_ = std::make_unique<etat_can>();
  etat_can& e = *record_;
};

TEST_F(PciFil, LeFilQuiAppelleRegardePendantLAcquisition) {
  const auto debut = std::chrono::steady_clock::now();
  ASSERT_EQ(pci_acquerir(e), 1);
  const auto duree = std::chrono::steady_clock::now() - debut;
  EXPECT_GE(duree, std::chrono::milliseconds(250));
  EXPECT_EQ(e.nb_points_acquis.load(), 300);
  EXPECT_DOUBLE_EQ(e.tensions[299], 2.5);
  // Every 50 ms at least, from the calling thread only.
  EXPECT_GE(regards.load(), 4);
  EXPECT_EQ(regards_ailleurs.load(), 0);
}

TEST_F(PciFil, UneFinDemandeeNAbandonnePasLaTableALaCarte) {
  // The end asked for: the looks go on, the table stays the card's until
  // AcquerirTable returns, and the acquisition ends whole.
  repondre = false;
  const double sortie[300] = {};
  ASSERT_EQ(pci_acquerir_avec_sorties(e, sortie, 300, nullptr, 0), 1);
  EXPECT_EQ(e.nb_points_acquis.load(), 300);
  EXPECT_GE(regards.load(), 4);
}

}  // namespace
