// CanPaquet and CanEntrees while a thread fills the buffers as the SP5
// background acquisition does: every reply holds only complete frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "commandes.h"
#include "essai.h"

namespace {

TEST(Concurrence, LesRepliquesPendantUneAcquisitionNeMontrentQueDesTramesCompletes) {
  constexpr int voies = 3, trames = 3000;
  remettre_a_zero();
  can_etat.operations_can = ensemble_a;
  // What a launch does before its thread starts: buffers of the configured
  // shape, nothing acquired yet.
  ASSERT_TRUE(donnees_allouer(can_etat, voies, trames));
  can_etat.nb_voies = voies;
  can_etat.nb_points = trames;
  can_etat.nb_points_acquis.store(0);
  can_etat.en_cours.store(1);

  std::thread acquisition([] {
    etat_can& e = can_etat;
    for (int i = 0; i < trames; ++i) {
      for (int j = 0; j < voies; ++j) {
        e.tensions[i * voies + j] = tension_attendue(j, i);
        e.temps[i * voies + j] = temps_attendu(j, i);
      }
      e.nb_points_acquis.store(i + 1, std::memory_order_release);
      if (i % 8 == 0) std::this_thread::yield();
    }
    e.nb_points = trames;  // frames obtained, set at the end
    e.en_cours.store(0, std::memory_order_release);
  });

  int p = 1;
  int tours = 0;
  while (p <= trames) {
    const reponse r = appeler(11, {E(p)});
    if (r.genre == reponse::entier) {
      ASSERT_EQ(r.entier_, 0);
    } else {
      ASSERT_EQ(r.genre, reponse::tableau) << decrire(r);
      ASSERT_EQ(r.dimensions.at(0), 2 * voies);
      const long colonnes = r.dimensions.at(1);
      for (int j = 0; j < voies; ++j) {
        for (long c = 0; c < colonnes; ++c) {
          const int i = p - 1 + static_cast<int>(c);
          ASSERT_EQ(r.a(j, c), temps_attendu(j, i));
          ASSERT_EQ(r.a(voies + j, c), tension_attendue(j, i));
        }
      }
      p += static_cast<int>(colonnes);
    }
    if (++tours % 8 == 0) {
      const reponse e = appeler(9, {});
      ASSERT_EQ(e.genre, reponse::tableau) << decrire(e);
      for (long c = 0; c < e.dimensions.at(1); ++c) {
        ASSERT_EQ(e.a(voies - 1, c), tension_attendue(voies - 1, static_cast<int>(c)));
      }
    }
  }
  acquisition.join();
  const reponse fin = appeler(9, {});
  EXPECT_EQ(fin.dimensions, (std::vector<long>{voies, trames}));
  remettre_a_zero();
}

}  // namespace
