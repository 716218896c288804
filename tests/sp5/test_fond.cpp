// Background acquisitions: frames followed as they are published, the calls
// made meanwhile, and the end of a unit that stops delivering. Run under
// ThreadSanitizer as well (label tsan).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>

#include "banc_sp5.h"
#include "module_sp5.h"

using ::testing::IsEmpty;

namespace {

double lu(double v, double f) {
  const double code = std::clamp(std::floor((v / f + 1) * 2048 + 0.5), 0.0, 4095.0);
  return (code - 2048) / 2048 * f;
}

}  // namespace

class fond : public banc_sp5 {
 protected:
  // Follows the acquisition as CanPaquet does: reads the counter, then only
  // the frames below it, and checks each frame once, in order.
  int suivre(const std::vector<double>& volts) {
    const int nv = static_cast<int>(volts.size());
    int vues = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const bool fini = e.en_cours.load(std::memory_order_acquire) == 0;
      const int n = e.nb_points_acquis.load(std::memory_order_acquire);
      EXPECT_GE(n, vues) << "the count went back";
      for (int f = vues; f < n; ++f) {
        for (int p = 0; p < nv; ++p) {
          const size_t i = static_cast<size_t>(f * nv + p);
          EXPECT_EQ(e.tensions[i], volts[static_cast<size_t>(p)]) << "trame " << f;
          EXPECT_EQ(e.temps[i], temps_exact(f, dixiemes())) << "trame " << f;
        }
      }
      vues = std::max(vues, n);
      if (fini || std::chrono::steady_clock::now() > limite) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return vues;
  }
};

TEST_F(fond, trames_suivies_jusqu_a_la_fin) {
  ouvrir("e0=constante(1.25);e1=constante(-7)", "reel");
  configurer(2, 20, 5000);
  ASSERT_EQ(sp5_lancer(e), 1) << e.message;
  EXPECT_EQ(suivre({lu(1.25, 10), lu(-7, 10)}), 5000);
  EXPECT_EQ(e.nb_points, 5000);
  EXPECT_EQ(journal_sans_fifo().back(), "EcrireRegistre 36 0");
}

// The thread is kept from one acquisition to the next: a launch made as soon
// as the previous one is over (its last steps maybe still running) is taken
// up, and each delivers its own frames.
TEST_F(fond, lancements_successifs) {
  ouvrir("e0=constante(2.5)", "immediat");
  configurer(1, 10, 300);
  for (int k = 0; k < 50; ++k) {
    ASSERT_EQ(sp5_lancer(e), 1) << "lancement " << k << " : " << e.message;
    ASSERT_EQ(suivre({lu(2.5, 10)}), 300) << "lancement " << k;
    ASSERT_EQ(e.nb_points, 300);
  }
}

TEST_F(fond, appels_pendant_l_acquisition) {
  ouvrir("e0=constante(3)", "reel");
  configurer(1, 100, 4000);  // 0.4 s
  const double onde[] = {1, 2};
  ASSERT_EQ(sp5_config_sortie(e, 1, 100, onde, 2, 0), 1);
  ASSERT_EQ(sp5_lancer(e), 1) << e.message;
  // Once samples flow, the thread has set the conversion bit.
  while (e.nb_points_acquis.load(std::memory_order_acquire) == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  marquer();

  // Configurations, acquisitions and launches return 1 and change nothing.
  const int voies[] = {1, 2};
  const double maxima[] = {1, 1};
  EXPECT_EQ(sp5_config_entrees(e, voies, 2, maxima, 2, nullptr, 0), 1);
  EXPECT_EQ(sp5_config_trigger(e, 0, 0, 1, 1, 0, 0, 0), 1);
  EXPECT_EQ(sp5_config_echantillon(e, 1, 100), 1);
  EXPECT_EQ(sp5_config_sortie(e, 2, 1, onde, 2, 0), 1);
  EXPECT_EQ(sp5_acquerir(e), 1);
  EXPECT_EQ(sp5_lancer(e), 1);
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, onde, 2, onde, 2), 1);
  EXPECT_EQ(sp5_lancer_avec_sorties(e, onde, 2, nullptr, 0), 1);
  EXPECT_EQ(sp5_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 1);
  EXPECT_EQ(e.nb_voies, 1);
  EXPECT_EQ(e.periode, 100);
  EXPECT_EQ(e.nb_points_s2, 0);
  EXPECT_EQ(e.voies[0], 0);

  // Direct reading would stop or change the conversion: refused.
  ecrire_message(e, "");
  EXPECT_EQ(sp5_activer_lecture(e, voies, 1, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : lecture directe impossible pendant une acquisition");
  EXPECT_EQ(sp5_lire(e), 0);
  EXPECT_EQ(sp5_desactiver_lecture(e), 0);
  EXPECT_THAT(ecritures(), IsEmpty());

  // The outputs and their direct values may change under it.
  EXPECT_EQ(sp5_declencher_sorties(e, 1, 0), 1);
  EXPECT_EQ(sp5_ecrire(e, 1, 0, 0, 0), 1);
  EXPECT_EQ(sp5_stopper_sorties(e, 1, 0), 1);
  const auto pendant = ecritures();
  EXPECT_EQ(pendant, registres({{36, 1}, {36, 3}, {100, 255}, {101, 7}, {36, 1}}));
  ASSERT_EQ(e.en_cours.load(), 1) << "the acquisition ended too soon for this test";

  EXPECT_EQ(suivre({lu(3, 10)}), 4000);
  EXPECT_EQ(e.nb_points, 4000);
  EXPECT_EQ(sp5_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 0);
}

TEST_F(fond, avec_sorties_en_boucle) {
  ouvrir("e3=s1", "reel");
  const int voie = 3;
  const double maximum = 10;
  ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 20000), 1);  // 0.2 s
  std::vector<double> onde;
  for (int i = 0; i < 250; ++i) onde.push_back(8 * std::sin(i * 2 * std::numbers::pi / 250));
  ASSERT_EQ(sp5_lancer_avec_sorties(e, onde.data(), 250, nullptr, 0), 1) << e.message;
  // The lists are the caller's: the launch keeps their counts only.
  EXPECT_EQ(e.valeurs_s1, nullptr);
  EXPECT_EQ(e.nb_valeurs_s1, 250);
  EXPECT_EQ(e.nb_valeurs_s2, 0);
  ASSERT_TRUE(attendre_fin());
  ASSERT_EQ(e.nb_points, 20000);
  for (int f = 0; f < 20000; ++f) {
    const double attendu =
        lu(sp5::code_sortie(onde[static_cast<size_t>(f % 250)]) / 4095.0 * 20 - 10, 10);
    ASSERT_EQ(e.tensions[static_cast<size_t>(f)], attendu) << "trame " << f;
  }
  const auto j = journal_sans_fifo();
  EXPECT_EQ(j.back(), "EcrireRegistre 36 0");
  EXPECT_EQ(j[j.size() - 3], "EcrireRegistre 36 2");
}

TEST_F(fond, refus_avant_le_fil) {
  ouvrir();
  EXPECT_EQ(sp5_lancer(e), 0);
  EXPECT_STREQ(e.message, "Erreur : entrees non configurees");
  EXPECT_EQ(sp5_lancer_avec_sorties(e, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : entrees non configurees");
  EXPECT_EQ(e.en_cours.load(), 0);
  EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(fond, lancement_pendant_un_lancement_ne_touche_pas_au_compte) {
  ouvrir("", "reel");
  configurer(1, 100, 3000);
  ASSERT_EQ(sp5_lancer(e), 1);
  while (e.nb_points_acquis.load(std::memory_order_acquire) < 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double* tampon = e.tensions.get();
  EXPECT_EQ(sp5_lancer(e), 1);
  EXPECT_EQ(sp5_lancer_avec_sorties(e, nullptr, 0, nullptr, 0), 1);
  EXPECT_GE(e.nb_points_acquis.load(std::memory_order_acquire), 100);
  EXPECT_EQ(e.tensions.get(), tampon);
  ASSERT_TRUE(attendre_fin());
  EXPECT_EQ(e.nb_points, 3000);
}

// The thread ends with the frames it got and leaves the message alone.
TEST_F(fond, centrale_muette) {
  ouvrir("muette_apres=1234");
  configurer(1, 10, 100000);
  ecrire_message(e, "avant");
  ASSERT_EQ(sp5_lancer(e), 1);
  ASSERT_TRUE(attendre_fin());
  EXPECT_EQ(e.nb_points, 1234);
  EXPECT_EQ(e.nb_points_acquis.load(), 1234);
  EXPECT_STREQ(e.message, "avant");
  EXPECT_EQ(journal_sans_fifo().back(), "EcrireRegistre 36 0");
}
