// A programmed trigger that never fires: the wait has no bound. The
// acquisition thread is still waiting when this program ends, so it has a
// program of its own and a record that is never released.
#include <chrono>
#include <thread>

#include "banc_sp5.h"

class sans_fin : public banc_sp5 {
 protected:
  void TearDown() override {
    // The thread keeps using the record and the library: leave both.
    record_.release();
  }
};

TEST_F(sans_fin, trigger_externe_qui_ne_vient_jamais) {
  ouvrir("externe=jamais");
  configurer(1, 10, 1000);
  ASSERT_EQ(sp5_config_trigger(e, 1, 0, 0, 1, 0, 0, 0), 1);
  ASSERT_EQ(sp5_lancer(e), 1);
  // Longer than the bound a silent unit gets once samples flow (0.5 s here).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(e.en_cours.load(std::memory_order_acquire), 1);
  EXPECT_EQ(e.nb_points_acquis.load(std::memory_order_acquire), 0);
  EXPECT_EQ(sp5_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 1);
  EXPECT_EQ(sp5_ouvrir(e), 0);
  EXPECT_STREQ(e.message, "Erreur : acquisition en cours");
  EXPECT_EQ(e.ouvert, 1);
  EXPECT_EQ(sp5_config_echantillon(e, 10, 100), 1);
}
